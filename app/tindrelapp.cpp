/*
 * Runs the application object from start-up to exit. InitInstance registers resources, sets the
 * INI paths and registry key, shows a logo while settings load, adds the single MDI document
 * template and installs clipboard and trace services, remembering the previous ones. It then
 * creates the maximised main frame with a repeating timer and processes the command line.
 * ExitInstance and the destructor both put the earlier services back, and both are guarded so that
 * running twice is harmless. The object lives as a function-local static in TheApp, and RunTindrel
 * rebuilds one command-line string from argv before handing it to the framework.
 */
#include "app/tindrelapp.h"

#include <memory>

#include "app/appids.h"
#include "app/appresources.h"
#include "app/childframe.h"
#include "app/clipboard.h"
#include "app/designview.h"
#include "app/document.h"
#include "app/heldfiles.h"
#include "app/imagevectorizer.h"
#include "app/logodlg.h"
#include "app/mainframe.h"
#include "app/settingsload.h"
#include "app/textseams.h"
#include "framework/input.h"
#include "model/dllholder.h"
#include "model/settings.h"
#include "output/clip.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

// The main window's timer that wakes the idle time of a program nobody touches.
constexpr fw::UINT kHeldFilesTimer = 0x4846;
// Each tick is a message reaching the main window, so the idle pass that follows it starts again
// at count 0, which is when OnIdle flushes the held files.
constexpr fw::UINT kHeldFilesTickMs = 500;

// The command line of the program: an optional document path; "/Vorlan" is
// the service switch, which the start-up has read already.
class CTindrelCommandLine : public fw::CCommandLineInfo {
 public:
  void ParseParam(const std::string& param, fw::BOOL flag, fw::BOOL last) override {
    // Only the flag form "/Vorlan" is dropped before the base parser sees it; every other
    // parameter goes to the base class unchanged.
    if (flag && param == "Vorlan") return;
    fw::CCommandLineInfo::ParseParam(param, flag, last);
  }
};

}  // namespace

CAboutDlg::CAboutDlg() : fw::CDialog(appid::IDD_ABOUT) {}

void CAboutDlg::OnDrawItem(int id, fw::DRAWITEMSTRUCT* dis) {
  // Only the picture control with a usable device context is painted here; every other item goes
  // to the base handler.
  if (id != int(appid::IDC_ABOUT_PICTURE) || !dis || !dis->hDC) return fw::CDialog::OnDrawItem(id, dis);
  plat::HDC dc = dis->hDC;
  const fw::RECT r = dis->rcItem;
  const float w = float(r.width()), h = float(r.height());
  // An empty rectangle draws nothing, which also keeps h from being a zero divisor below.
  if (w <= 0 || h <= 0) return;
  // The start picture's colours: deep blue down to light blue, a white T, and
  // the cut across it in yellow.
  for (plat::LONG y = r.top; y < r.bottom; ++y) {
    // t runs from 0 on the top row to just under 1 on the last; halfway down, for example, it
    // gives RGB(40, 100, 180).
    const double t = double(y - r.top) / double(h);
    dc->FillSolidRect(fw::RECT{r.left, y, r.right, y + 1},
                      plat::RGB(int(20 + 40 * t), int(60 + 80 * t), int(140 + 80 * t)));
  }
  // Maps a 64 by 64 design grid onto the item rectangle, scaling each axis separately; at(32, 32)
  // is always the centre.
  auto at = [&](float x, float y) { return plat::PointF{float(r.left) + x * w / 64.0f, float(r.top) + y * h / 64.0f}; };
  // Eight corners of the T: the bar spans x 12 to 52 and y 10 to 19, and the stem spans x 27.5 to
  // 36.5 down to y 54.
  const plat::PointF letter[] = {at(12, 10), at(52, 10), at(52, 19), at(36.5f, 19), at(36.5f, 54),
                                 at(27.5f, 54), at(27.5f, 19), at(12, 19)};
  const int letterCount = 8;
  dc->FillPolygonsF(letter, &letterCount, 1, plat::ALTERNATE, plat::RGB(255, 255, 255));
  // A band that rises from y 47–51 on the left to y 33–37 on the right, filled after the T so it
  // covers it.
  const plat::PointF cut[] = {at(6, 47), at(58, 33), at(58, 37), at(6, 51)};
  const int cutCount = 4;
  dc->FillPolygonsF(cut, &cutCount, 1, plat::ALTERNATE, plat::RGB(255, 220, 120));
}

FW_BEGIN_COMMAND_MAP(CVORLAN98App, fw::CWinApp)
FW_ON_COMMAND(appid::ID_APP_ABOUT, OnAppAbout)
FW_ON_COMMAND(fw::ID_FILE_NEW, OnNewDocument)
FW_ON_COMMAND(fw::ID_FILE_OPEN, OnOpenDocument)
FW_ON_COMMAND(fw::ID_FILE_PRINT_SETUP, OnPrintSetup)
FW_END_COMMAND_MAP()

CVORLAN98App::CVORLAN98App() : fw::CWinApp("Tindrel") { m_prevServices = SetAppServices(this); }

// Undoes what InitInstance installed even when ExitInstance already did; the two Remove calls
// return at once the second time.
CVORLAN98App::~CVORLAN98App() {
  RemoveClipboard();
  RemoveTraceServices();
  // The earlier services are restored only while this object is still the one installed, so a
  // later replacement is left in place.
  if (GetAppServices() == this) SetAppServices(m_prevServices);
  // The global profile accessor lets go of this application's profile.
  if (GetUserProfile() && g_Profile.GetAttached() == GetUserProfile()) {
    if (plat::GetAppProfile() == GetUserProfile()) plat::SetAppProfile(nullptr);
    // Leaves the global accessor holding a default-constructed profile.
    g_Profile = CProfile();
  }
}

void CVORLAN98App::LoadSettings(unsigned stages, fw::CWnd* statusWindow) { LoadAppSettings(stages, statusWindow); }

fw::BOOL CVORLAN98App::InitInstance() {
  appres::RegisterAppResources();
  InstallOutputServices();
  AppGlobals& g = TheAppGlobals();
  Enable3dControls();
  g.systemLanguageId = plat::GetSystemDefaultLangID();
  const std::string folder = plat::GetProgramFolder();
  // The file names are appended to the folder without adding a separator.
  g_CutterIni.SetPath(folder + "Cutters.INI");
  g_IniFile.SetPath(folder + "VORLAN98.INI");
  SetRegistryKey("VorlanSoft");
  LoadStdProfileSettings(4);
  // Any occurrence of the text anywhere in the raw command line sets the switch; the parsed
  // command line later drops it.
  g.serviceSwitch = m_lpCmdLine.find("/Vorlan") != std::string::npos ? 1 : 0;

  // If Create fails, the logo has no window and the settings load without a status window.
  auto logo = std::make_unique<CLogoDlg>();
  if (logo->Create()) {
    logo->SetWindowPos(fw::HWND_TOP, 0, 0, 0, 0, fw::SWP_NOSIZE | fw::SWP_NOMOVE | fw::SWP_SHOWWINDOW);
    logo->UpdateWindow();
  }
  g_Profile.Attach();
  LoadSettings(SETTINGS_ALL, logo->m_hWnd ? logo.get() : nullptr);

  AddDocTemplate(new fw::CMultiDocTemplate(appid::IDR_DESIGN, FW_RUNTIME_CLASS(CVORLAN98Doc),
                                           FW_RUNTIME_CLASS(CVORLAN98Frame), FW_RUNTIME_CLASS(CVORLAN98View)));
  TheTransformDll().Load();
  // The guard keeps a repeated start-up from overwriting the remembered earlier clipboard, which
  // RemoveClipboard puts back.
  if (!m_clipboardInstalled) {
    m_prevClipboard = SetClipboardServices(&TheAppClipboard());
    m_clipboardInstalled = true;
  }
  if (!m_traceServices) {
    m_traceServices = MakeAppTraceServices();
    m_prevTraceServices = SetTraceServices(m_traceServices.get());
  }
  // A design opens with its grid shown: the grid follows Scroll Lock.
  if (!(fw::GetKeyState(fw::VK_SCROLL) & 1)) fw::SetKeyToggled(fw::VK_SCROLL, true);
  if (logo->m_hWnd) logo->DestroyWindow();
  logo.reset();

  auto* main = new CMDIMainFrame;
  if (!main->LoadFrame(appid::IDR_MAINFRAME, fw::WS_OVERLAPPEDWINDOW | fw::WS_MAXIMIZE | fw::FWS_ADDTOTITLE)) {
    // The frame is deleted here only when no window was made.
    if (!main->m_hWnd) delete main;
    return fw::FALSE;
  }
  main->ShowWindow(fw::SW_SHOWMAXIMIZED);
  // The main window is recorded only after the frame loaded.
  m_pMainWnd = main;
  // Its ticks bring the idle time that puts the held files into their table
  // while nobody touches the program.
  main->SetTimer(kHeldFilesTimer, kHeldFilesTickMs);
  main->DragAcceptFiles();
  EnableShellOpen();
  RegisterShellFileTypes(fw::TRUE);

  CTindrelCommandLine info;
  ParseCommandLine(info);
  // If the shell command fails, start-up ends with FALSE.
  if (!ProcessShellCommand(info)) return fw::FALSE;

  // A document opened from the command line is shown maximised.
  if (fw::CMDIChildWnd* child = main->MDIGetActive()) main->MDIMaximize(child);
  main->UpdateWindow();
  return fw::TRUE;
}

fw::BOOL CVORLAN98App::OnIdle(fw::LONG count) {
  // Count 0 is the first idle pass after messages, so held files are flushed once per idle period.
  if (count == 0) heldfiles::Flush();
  return fw::CWinApp::OnIdle(count);
}

int CVORLAN98App::ExitInstance() {
  // The TM state is written before the services are removed and the base exit runs.
  g_Profile.WriteInt("SystemParam", "TMState", int(appseam::GetTextTMState()));
  RemoveClipboard();
  RemoveTraceServices();
  return fw::CWinApp::ExitInstance();
}

CWindowServices* CVORLAN98App::GetPropertyFrame() {
  CPropertyFrame* frame = ThePropertyFrame();
  // Returns null when the property window is missing, has no window or is hidden.
  if (!frame || !frame->m_hWnd || !frame->IsWindowVisible()) return nullptr;
  return &frame->Services();
}

void CVORLAN98App::RemoveTraceServices() {
  if (!m_traceServices) return;
  // The earlier services come back only if ours is still current; the owned object is freed either
  // way.
  if (GetTraceServices() == m_traceServices.get()) SetTraceServices(m_prevTraceServices);
  m_prevTraceServices = nullptr;
  m_traceServices.reset();
}

void CVORLAN98App::RemoveClipboard() {
  if (!m_clipboardInstalled) return;
  if (GetClipboardServices() == &TheAppClipboard()) SetClipboardServices(m_prevClipboard);
  m_prevClipboard = nullptr;
  m_clipboardInstalled = false;
}

void CVORLAN98App::OnAppAbout() {
  CAboutDlg dlg;
  dlg.DoModal();
}

CViewServices* CVORLAN98App::GetActiveView() {
  auto* main = dynamic_cast<CMDIMainFrame*>(m_pMainWnd);
  // Null when the main window is not a CMDIMainFrame or its active view does not provide
  // CViewServices.
  return main ? dynamic_cast<CViewServices*>(main->GetActiveView()) : nullptr;
}

CMainFrameServices* CVORLAN98App::GetMainFrame() { return dynamic_cast<CMDIMainFrame*>(m_pMainWnd); }

CVORLAN98App& TheApp() {
  // Built on the first call; its constructor installs it as the application services.
  static CVORLAN98App app;
  return app;
}

int RunTindrel(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (!line.empty()) line += ' ';
    const std::string arg = argv[i];
    // Arguments containing a space or tab are quoted so they stay whole, for example {"prog", "a
    // b", "c"} becomes "\"a b\" c".
    line += arg.find_first_of(" \t") != std::string::npos ? "\"" + arg + "\"" : arg;
  }
  return fw::RunApplication(TheApp(), line);
}
