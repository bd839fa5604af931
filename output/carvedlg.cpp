/*
 * Runs the engraver output dialog. OnInitDialog fills the controls from the "CarveInfo" section of
 * the models file and from the device and port lists. Validate copies the controls into members,
 * and OnOK saves the settings and runs RunCarve on the document's objects before closing. The run
 * happens inside OnOK, with m_idle as its stop word: 0 while it should go on, 1 to stop. m_running
 * marks that OnOK is inside Output, so a second OK or a Cancel only sets that word. Params gathers
 * what OnInitDialog and Validate stored, so Validate must run before Output.
 */
#include "output/carvedlg.h"

#include <cmath>
#include <cstdlib>

#include "framework/controls.h"
#include "framework/resources.h"
#include "model/segarray.h"
#include "model/services.h"
#include "output/carveorigindlg.h"
#include "output/cutinfo.h"
#include "output/cutterbar.h"
#include "output/portsettingdlg.h"
#include "platform/report.h"

using fw::CtrlKind;
using fw::DialogTemplate;
using fw::DlgItemDef;

namespace {

// Section of the models file that holds this dialog's own settings, apart from the per-model
// sections the driver reads.
constexpr const char* kSection = "CarveInfo";
// Every text taken from a control is cut to this many characters before it is parsed or written to
// the file.
constexpr std::size_t kMaxText = 79;
// Choices of the editable fill-step box; the box also takes any typed value, which ValidStep then
// judges.
constexpr const char* kFillSteps[] = {"1", "0.5", "0.25", "0.20", "0.15", "0.10", "0.05", "0.02", "0.01"};
// The area kind found by FindCarveArea selects the entry at that index, so the order here follows
// the kinds that function returns.
constexpr const char* kAreaKinds[] = {"Page", "方       形", "圆       形", "菱       形", "正三角形", "倒三角形"};

// Ties a check box to its key in the settings section and to the state it takes when the key is
// missing.
struct CheckKey {
  fw::UINT id;
  const char* key;
  int def;
};
// Mirror and DoubleWay start checked, matching the defaults of m_mirror and m_doubleWay in the
// class.
constexpr CheckKey kChecks[] = {
    {carveid::IDC_MIRROR, "Mirror", 1},          {carveid::IDC_ROTATE, "Rotate", 0},
    {carveid::IDC_REMOTE_OUT, "RemoteOut", 0},   {carveid::IDC_FILL_MODE, "FILLMODE", 0},
    {carveid::IDC_DOUBLE_WAY, "DoubleWay", 1},   {carveid::IDC_DRAW_CONTOUR, "DrawContour", 0},
    {carveid::IDC_INVERSE_OUT, "InverseOut", 0},
};

// Only the first call builds the template; later calls find IDD_CARVE_OUT already registered and
// return. Labels share the id 0xFFFF because no code addresses them.
void Register() {
  using namespace carveid;
  if (fw::res::FindDialog(IDD_CARVE_OUT)) return;
  constexpr fw::DWORD kChild = fw::WS_CHILD | fw::WS_VISIBLE;
  constexpr fw::DWORD kTab = kChild | fw::WS_TABSTOP;
  // Device and port boxes only take their listed entries; the fill-step box uses the editable
  // style so a value can be typed.
  constexpr fw::DWORD kList = kTab | fw::WS_VSCROLL | fw::CBS_DROPDOWNLIST;
  constexpr fw::DWORD kCombo = kTab | fw::WS_VSCROLL | fw::CBS_DROPDOWN;
  constexpr fw::DWORD kCheck = kTab | fw::BS_AUTOCHECKBOX;
  constexpr fw::DWORD kEdit = kTab | fw::WS_BORDER;
  constexpr fw::DWORD kPush = kTab | fw::BS_PUSHBUTTON;
  // The area-kind box is created disabled, so it only shows what FindCarveArea found. The progress
  // bar has no WS_VISIBLE.
  fw::res::SetDialog(
      IDD_CARVE_OUT,
      DialogTemplate{"Cave Out",
                     fw::WS_POPUP | fw::WS_CAPTION | fw::WS_SYSMENU,
                     {0, 0, 420, 290},
                     {
                         DlgItemDef(0xFFFF, CtrlKind::Static, "Device:", kChild, {10, 12, 70, 28}),
                         DlgItemDef(IDC_DEVICE, CtrlKind::ComboBox, "", kList, {74, 8, 230, 200}),
                         DlgItemDef(0xFFFF, CtrlKind::Static, "Port:", kChild, {10, 42, 70, 58}),
                         DlgItemDef(IDC_PORT, CtrlKind::ComboBox, "", kList, {74, 38, 160, 200}),
                         DlgItemDef(IDC_PORT_SETTING, CtrlKind::Button, "PortSetting", kPush, {166, 36, 260, 60}),
                         DlgItemDef(0xFFFF, CtrlKind::Static, "Width:", kChild, {10, 72, 70, 88}),
                         DlgItemDef(IDC_PAGE_WIDTH, CtrlKind::Static, "", kChild, {74, 72, 130, 88}),
                         DlgItemDef(0xFFFF, CtrlKind::Static, "Height:", kChild, {136, 72, 190, 88}),
                         DlgItemDef(IDC_PAGE_HEIGHT, CtrlKind::Static, "", kChild, {194, 72, 250, 88}),
                         DlgItemDef(0xFFFF, CtrlKind::Static, "Area:", kChild, {10, 102, 70, 118}),
                         DlgItemDef(IDC_AREA_KIND, CtrlKind::ComboBox, "", kList | fw::WS_DISABLED,
                                    {74, 98, 190, 220}),
                         DlgItemDef(0xFFFF, CtrlKind::Static, "FillStep(mm):", kChild, {10, 132, 100, 148}),
                         DlgItemDef(IDC_FILL_STEP, CtrlKind::ComboBox, "", kCombo, {104, 128, 180, 260}),
                         DlgItemDef(0xFFFF, CtrlKind::Static, "Curve:", kChild, {190, 132, 240, 148}),
                         DlgItemDef(IDC_CURVE_ACCURATE, CtrlKind::Edit, "", kEdit | fw::ES_NUMBER,
                                    {244, 128, 280, 150}),
                         DlgItemDef(0xFFFF, CtrlKind::Static, "Expand(mm):", kChild, {10, 162, 100, 178}),
                         DlgItemDef(IDC_AREA_EXPAND, CtrlKind::Edit, "", kEdit, {104, 158, 180, 180}),
                         DlgItemDef(IDC_DOUBLE_WAY, CtrlKind::Button, "DoubleWay", kCheck, {10, 192, 110, 210}),
                         DlgItemDef(IDC_INVERSE_OUT, CtrlKind::Button, "InverseOut", kCheck, {114, 192, 214, 210}),
                         DlgItemDef(IDC_DRAW_CONTOUR, CtrlKind::Button, "DrawContour", kCheck, {218, 192, 318, 210}),
                         DlgItemDef(IDC_MIRROR, CtrlKind::Button, "Mirror", kCheck, {10, 214, 110, 232}),
                         DlgItemDef(IDC_ROTATE, CtrlKind::Button, "Rotate", kCheck, {114, 214, 214, 232}),
                         DlgItemDef(IDC_REMOTE_OUT, CtrlKind::Button, "RemoteOut", kCheck, {218, 214, 318, 232}),
                         DlgItemDef(IDC_FILL_MODE, CtrlKind::Button, "FillMode", kCheck, {322, 214, 412, 232}),
                         DlgItemDef(IDC_PROGRESS, CtrlKind::Progress, "", fw::WS_CHILD, {10, 244, 300, 260}),
                         DlgItemDef(IDC_ORIGIN, CtrlKind::Button, "Origin...", kPush, {320, 98, 410, 122}),
                         DlgItemDef(fw::IDOK, CtrlKind::Button, "Output", kTab | fw::BS_DEFPUSHBUTTON,
                                    {320, 8, 410, 32}),
                         DlgItemDef(fw::IDCANCEL, CtrlKind::Button, "Exit", kPush, {320, 38, 410, 62}),
                     }});
}

// atof of the text: its leading number, 0 for none.
double Number(const std::string& text) { return std::atof(text.substr(0, kMaxText).c_str()); }

// Accepts steps in (0, 10]: "0" and "12" fail, "0.05" passes. Number gives 0 for text with no
// leading number, so empty text fails too.
bool ValidStep(double v) { return v > 0.0 && v <= 10.0; }

// The entry that begins with the stored text (any letter case), else the first.
void SelectStored(fw::CComboBox* box, const std::string& stored) {
  if (!box) return;
  // Empty stored text skips the search. Both that case and a name no longer in the list fall back
  // to entry 0.
  const int i = stored.empty() ? -1 : box->FindString(-1, stored);
  box->SetCurSel(i >= 0 ? i : 0);
}

}  // namespace

FW_BEGIN_COMMAND_MAP(C2DCarveDlg, fw::CDialog)
FW_ON_BN_CLICKED(carveid::IDC_PORT_SETTING, OnPortSetting)
FW_ON_BN_CLICKED(carveid::IDC_ORIGIN, OnOrigin)
FW_END_COMMAND_MAP()

C2DCarveDlg::C2DCarveDlg(CDocumentServices& doc, const std::string& title, fw::CWnd* parent,
                         const std::string& iniPath, const std::string& portIni)
    : fw::CDialog(carveid::IDD_CARVE_OUT, parent), m_doc(doc), m_title(title), m_ini(iniPath),
      m_device(nullptr, iniPath) {
  // The template has to be registered before the dialog is created from IDD_CARVE_OUT.
  Register();
  // Without a port settings path, m_port keeps the path it started with.
  if (!portIni.empty()) m_port.SetSettingsPath(portIni);
}

fw::BOOL C2DCarveDlg::OnInitDialog() {
  using namespace carveid;
  fw::CDialog::OnInitDialog();
  // Starts idle, so nothing counts as a live run before OnOK starts one.
  m_idle = 1;
  if (fw::CWnd* bar = GetDlgItem(IDC_PROGRESS)) bar->ShowWindow(fw::SW_HIDE);
  std::string stored;
  if (auto* box = Item<fw::CComboBox>(IDC_DEVICE)) {
    box->ResetContent();
    // The model names are the keys of the driver's model list section, read by GetModelList.
    for (const std::string& m : m_device.GetModelList()) box->AddString(m);
    m_ini.GetString(kSection, "Device", stored, "");
    SelectStored(box, stored);
  }
  if (auto* box = Item<fw::CComboBox>(IDC_PORT)) {
    box->ResetContent();
    for (const std::string& p : ListCutterPorts(m_port.GetSettingsPath())) box->AddString(p);
    m_ini.GetString(kSection, "PORT", stored, "");
    SelectStored(box, stored);
    // m_port is given the port the box now shows, so it names the same line before any OK.
    m_port.SetPortName(GetDlgItemText(IDC_PORT).c_str());
  }
  // Page sizes are shown truncated: a width of 210.9 shows as "210".
  SetDlgItemText(IDC_PAGE_HEIGHT, std::to_string(TruncToLong(m_doc.GetPageHeight())));
  SetDlgItemText(IDC_PAGE_WIDTH, std::to_string(TruncToLong(m_doc.GetPageWidth())));

  CSegArray none;
  // A document with no object list gets an empty one, so FindCarveArea still yields a kind and an
  // area.
  const CSegArray* objects = m_doc.GetObjectList() ? m_doc.GetObjectList() : &none;
  // m_area and m_areaKind are computed only here and are kept for Params.
  m_areaKind = FindCarveArea(*objects, m_doc.GetPageWidth(), m_doc.GetPageHeight(), m_area);
  if (auto* box = Item<fw::CComboBox>(IDC_AREA_KIND)) {
    box->ResetContent();
    for (const char* k : kAreaKinds) box->AddString(k);
    box->SetCurSel(m_areaKind);
  }

  // Each check box takes its stored value as checked or not; a missing key uses CheckKey::def.
  for (const CheckKey& c : kChecks) CheckDlgButton(c.id, m_ini.GetInt(kSection, c.key, c.def) ? 1 : 0);
  if (auto* box = Item<fw::CComboBox>(IDC_FILL_STEP)) {
    box->ResetContent();
    for (const char* s : kFillSteps) box->AddString(s);
    m_ini.GetString(kSection, "FillStep", stored, "");
    // The stored step is set as the box's text rather than selected, so a typed value that is not
    // in kFillSteps comes back as it was.
    box->SetWindowText(stored);
  }
  // Curve accuracy defaults to 4 when the file has no value.
  SetDlgItemInt(IDC_CURVE_ACCURATE, fw::UINT(m_ini.GetInt(kSection, "CurveAccurate", 4)), fw::TRUE);
  m_ini.GetString(kSection, "AreaExpand", stored, "");
  SetDlgItemText(IDC_AREA_EXPAND, stored);
  // m_areaExpand gets the stored margin now, before Validate runs; a parse that is not finite
  // gives 0.
  const double expand = Number(stored);
  m_areaExpand = std::isfinite(expand) ? float(expand) : 0.0f;
  return fw::TRUE;
}

bool C2DCarveDlg::Validate() {
  using namespace carveid;
  // The check boxes are copied to the members first, so those members change even when a field
  // below fails.
  auto check = [this](fw::UINT id) { return IsDlgButtonChecked(id) ? 1 : 0; };
  m_mirror = check(IDC_MIRROR);
  m_rotate = check(IDC_ROTATE);
  m_remoteOut = check(IDC_REMOTE_OUT);
  m_fillMode = check(IDC_FILL_MODE);
  m_doubleWay = check(IDC_DOUBLE_WAY);
  m_drawContour = check(IDC_DRAW_CONTOUR);
  m_inverseOut = check(IDC_INVERSE_OUT);
  auto fail = [] {
    plat::MessageBox("非法的输出参数", "错误", plat::MB_OK);
    return false;
  };
  // Step text like "0.25mm" parses as 0.25 and passes; "abc" parses as 0 and fails.
  const double step = Number(GetDlgItemText(IDC_FILL_STEP));
  if (!ValidStep(step)) return fail();
  m_fillStep = float(step);
  fw::BOOL ok = fw::FALSE;
  const int accuracy = int(GetDlgItemInt(IDC_CURVE_ACCURATE, &ok, fw::TRUE));
  // The ok flag is false for text that is not a number. The accepted accuracy runs from 1 to 9,
  // and the driver gets the same value.
  if (!ok || accuracy < 1 || accuracy > 9) return fail();
  m_curveAccuracy = float(accuracy);
  m_device.accuracy = m_curveAccuracy;
  // A margin that is negative or no finite number is refused.
  const std::string expandText = GetDlgItemText(IDC_AREA_EXPAND);
  const double expand = Number(expandText);
  // Written this way so NaN fails too, since every comparison with NaN is false. The field is
  // reset to "0" so the next try starts from a valid margin.
  if (!(expand >= 0.0) || !std::isfinite(expand)) {
    m_areaExpand = 0.0f;
    SetDlgItemText(IDC_AREA_EXPAND, "0");
    return fail();
  }
  m_areaExpand = float(expand);
  // The margin is written only after it passes; SaveSettings writes the raw text again later.
  m_ini.WriteString(kSection, "AreaExpand", expandText.substr(0, kMaxText));
  return true;
}

void C2DCarveDlg::SaveSettings() {
  using namespace carveid;
  // Each text is cut to kMaxText characters before it goes to the file.
  m_ini.WriteString(kSection, "Device", GetDlgItemText(IDC_DEVICE).substr(0, kMaxText));
  const std::string port = GetDlgItemText(IDC_PORT).substr(0, kMaxText);
  m_ini.WriteString(kSection, "PORT", port);
  // The port object is renamed as well, so a later open uses the line the box shows.
  m_port.SetPortName(port.c_str());
  for (const CheckKey& c : kChecks) m_ini.WriteInt(kSection, c.key, IsDlgButtonChecked(c.id) ? 1 : 0);
  const std::string step = GetDlgItemText(IDC_FILL_STEP).substr(0, kMaxText);
  // A step that fails ValidStep is not stored. For example, "0" or "abc" is saved as "0.10".
  m_ini.WriteString(kSection, "FillStep", ValidStep(Number(step)) ? step : std::string("0.10"));
  fw::BOOL ok = fw::FALSE;
  const int accuracy = int(GetDlgItemInt(IDC_CURVE_ACCURATE, &ok, fw::TRUE));
  m_ini.WriteInt(kSection, "CurveAccurate", ok && accuracy >= 1 && accuracy <= 3 ? accuracy : 4);
  m_ini.WriteString(kSection, "AreaExpand", GetDlgItemText(carveid::IDC_AREA_EXPAND).substr(0, kMaxText));
}

CarveParams C2DCarveDlg::Params() const {
  // The booleans come from the 0/1 members that Validate set; textLine alone comes from the global
  // g_CutInfo rather than from a control.
  CarveParams p;
  p.fillStep = m_fillStep;
  p.areaExpand = m_areaExpand;
  p.curveAccuracy = m_curveAccuracy;
  p.area = m_area;
  p.areaKind = m_areaKind;
  p.doubleWay = m_doubleWay != 0;
  p.inverseOut = m_inverseOut != 0;
  p.drawContour = m_drawContour != 0;
  p.rotate = m_rotate != 0;
  p.mirror = m_mirror != 0;
  p.textLine = g_CutInfo.textLine != 0;
  return p;
}

void C2DCarveDlg::Output() {
  CSegArray none;
  // Uses the same empty-list fallback as OnInitDialog, so RunCarve always gets a list.
  const CSegArray* objects = m_doc.GetObjectList() ? m_doc.GetObjectList() : &none;
  // The run gets the dialog, the stop word m_idle, the progress bar and the trace; its result is
  // kept for LastResult.
  m_lastResult = RunCarve(*objects, m_doc.GetPageWidth(), m_doc.GetPageHeight(), m_title, Params(), m_device, m_port,
                          this, &m_idle, Item<fw::CProgressCtrl>(carveid::IDC_PROGRESS), &m_trace);
}

void C2DCarveDlg::OnOK() {
  fw::CWnd* exitButton = GetDlgItem(fw::IDCANCEL);
  // m_running is true only between the lines below that set and clear it around Output, so this
  // branch runs only for an OK or Cancel handled while the run is under way.
  if (m_running) {
    // The run stops at its next test of the flag.
    m_idle = 1;
    SetDlgItemText(fw::IDOK, "确认");
    if (exitButton) exitButton->EnableWindow(fw::TRUE);
    return;
  }
  // A bad value leaves the dialog open after Validate's message.
  if (!Validate()) return;
  const std::string model = GetDlgItemText(carveid::IDC_DEVICE).substr(0, kMaxText);
  // The chosen model is saved and loaded into the driver before the run, so m_device holds that
  // model's commands, origin and limits.
  m_ini.WriteString(kSection, "Device", model);
  m_device.Load(model.c_str());
  // Exit is greyed during the run. A Cancel that still arrives goes to OnCancel, which turns it
  // into a stop.
  if (exitButton) exitButton->EnableWindow(fw::FALSE);
  // The line's settings and the origin stay as they are while the run uses them.
  HoldSettings(true);
  SetDlgItemText(fw::IDOK, "终止");
  // Repaints now so the new caption shows before Output starts.
  UpdateWindow();
  SaveSettings();
  // m_running and m_idle 0 mark the run as live for the whole of Output; both are reset once it
  // returns, whether stopped or finished.
  m_running = true;
  m_idle = 0;
  Output();
  m_running = false;
  HoldSettings(false);
  // The dialog closes with IDOK whatever the run's result; that result stays in m_lastResult.
  EndDialog(fw::IDOK);
  if (fw::CWnd* button = GetDlgItem(fw::IDCANCEL)) button->EnableWindow(fw::TRUE);
  m_idle = 1;
}

void C2DCarveDlg::OnCancel() {
  // During a run, Cancel becomes a stop through OnOK's first branch, and the dialog stays open.
  if (m_running) {
    OnOK();
    return;
  }
  // Settings are saved on Exit too, without Validate, so any invalid typed values get
  // SaveSettings' fallbacks.
  SaveSettings();
  fw::CDialog::OnCancel();
}

void C2DCarveDlg::HoldSettings(bool hold) {
  // Only these two buttons are held; both of their handlers also return early while m_running is
  // set.
  for (fw::UINT id : {carveid::IDC_PORT_SETTING, carveid::IDC_ORIGIN})
    if (fw::CWnd* button = GetDlgItem(id)) button->EnableWindow(hold ? fw::FALSE : fw::TRUE);
}

void C2DCarveDlg::OnPortSetting() {
  if (m_running) return;
  CPortSettingDlg dlg(this);
  // The port dialog works on the same settings file as m_port.
  dlg.Port().SetSettingsPath(m_port.GetSettingsPath());
  dlg.DoModal();
  // m_port reloads after the dialog closes, so settings changed there reach it.
  m_port.LoadPortInfo();
}

void C2DCarveDlg::OnOrigin() {
  // Bad values stop here with Validate's message, before anything is written.
  if (m_running || !Validate()) return;
  const std::string model = GetDlgItemText(carveid::IDC_DEVICE).substr(0, kMaxText);
  m_ini.WriteString(kSection, "Device", model);
  m_device.Load(model.c_str());
  // Model and settings are written first, so the origin dialog reads the current values from the
  // same files.
  SaveSettings();
  CCarveOriginDlg dlg(this, m_ini.GetPath(), m_port.GetSettingsPath());
  dlg.DoModal();
}
