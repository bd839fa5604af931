// Bars and dialog controls: tool bars and status bars drawn from their models,
// native widgets for the controls, and owner-drawn controls from their surfaces.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QPointer>
#include <QElapsedTimer>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>
#include <qdrawutil.h>
#include <QTreeWidget>
#include <map>

#include "framework/bars.h"
#include "framework/controls.h"
#include "framework/resources.h"
#include "platform/paths.h"
#include "presentation/host.h"
#include "presentation/widgets.h"

namespace pres {

using namespace fw;

namespace {

// Converts exactly s.size() bytes, so the result does not depend on a terminating zero byte in the
// std::string.
QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string ToUtf8(const QString& s) { return s.toUtf8().toStdString(); }

// Removes the single '&' marks that flag a mnemonic and turns each "&&" into one '&'. For example,
// "Save &As" gives "Save As", "A && B" gives "A & B", and a trailing lone '&' is dropped.
QString PlainText(const std::string& utf8) {
  QString s = Utf8(utf8), out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

// "dir/name.bmp" -> "dir/name@2x.bmp".
std::string DoubleSizeName(const std::string& path) {
  // A dot counts as the extension only when it comes after the last slash. "res.v2/name" has its
  // only dot in a folder name, so it gives "res.v2/name@2x".
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "@2x";
  return path.substr(0, dot) + "@2x" + path.substr(dot);
}

}  // namespace

// Tries the mapped name as it is. A relative name is also tried under the program folder and under
// its "res" folder, in that order. On a dense screen, pass 0 looks for the @2x name at every
// candidate before pass 1 looks for the plain names, and a @2x file is tagged with ratio 2
// whatever the screen's exact ratio is. An unknown id, an empty name or no loadable file gives a
// null image.
QImage LoadBitmap(UINT id, qreal devicePixelRatio) {
  const std::string* file = res::FindBitmap(id);
  if (!file || file->empty()) return QImage();
  std::string mapped = plat::MapWindowsPath(*file);
  std::vector<std::string> tries = {mapped};
  if (!mapped.empty() && mapped[0] != '/') {
    std::string dir = plat::GetProgramFolder();
    tries.push_back(dir + "/" + mapped);
    tries.push_back(dir + "/res/" + mapped);
  }
  // Any ratio above 1 counts as dense: at 1.25 the @2x file is preferred, and Qt scales it down
  // when drawing.
  const bool dense = devicePixelRatio > 1.0;
  for (int pass = dense ? 0 : 1; pass < 2; ++pass) {
    for (const std::string& t : tries) {
      auto found = plat::FindFileNoCase(pass == 0 ? DoubleSizeName(t) : t);
      if (!found) continue;
      QImage img(QString::fromLocal8Bit(found->c_str()));
      if (img.isNull()) continue;
      // A 32-bit format with alpha lets Transparent read and write each pixel as a QRgb and clear
      // it to fully transparent.
      img = img.convertToFormat(QImage::Format_ARGB32);
      img.setDevicePixelRatio(pass == 0 ? 2.0 : 1.0);
      return img;
    }
  }
  return QImage();
}

namespace {

// Tool bar strips paint their background light grey; it shows through.
QImage Transparent(QImage img) {
  // Each pixel whose colour, with alpha ignored, matches either of the two key colours becomes 0,
  // which is fully transparent. The rows are read as QRgb, so the image must be 32 bits per pixel,
  // as LoadBitmap gives. A null image has no rows and comes back unchanged.
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((row[x] & 0xFFFFFF) == 0xC0C0C0 || (row[x] & 0xFFFFFF) == 0xFF00FF) row[x] = 0;
  }
  return img;
}

// The tooltip of a command: the second line of its string.
QString ToolTipOf(UINT id) {
  // A string without a newline is used whole. "Open\nOpen a file" gives "Open a file".
  std::string s = res::String(id);
  size_t nl = s.find('\n');
  return Utf8(nl == std::string::npos ? s : s.substr(nl + 1));
}

// Draws a CToolBar's buttons from the bar's own model and tracks the pressed and hot buttons
// itself. A completed click on an enabled button is posted to the bar's owner as a WM_COMMAND.
class ToolBarWidget : public WindowWidget {
 public:
  ToolBarWidget(Host& host, CToolBar* bar, QWidget* parent) : WindowWidget(host, bar, parent) {
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  bool ShowsSurface() const override { return false; }
  // The strip is reloaded only when the bar's resource id changes. Otherwise the sync only
  // repaints, so the bar's state is read again in paintEvent.
  void SyncContent() override {
    auto* bar = dynamic_cast<CToolBar*>(wnd());
    if (bar && bar->LoadedResource() != strip_) {
      strip_ = bar->LoadedResource();
      LoadStrip();
    }
    update();
  }
  // The strip drawn for this screen: at 2x where pixels are dense and there is one.
  void LoadStrip() {
    // The ratio is kept so that paintEvent can notice the widget has moved to a screen with a
    // different ratio and reload the strip.
    stripRatio_ = devicePixelRatioF();
    icons_ = Transparent(LoadBitmap(strip_, stripRatio_));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    auto* bar = dynamic_cast<CToolBar*>(wnd());
    if (!bar) return;
    SIZE bs = bar->GetButtonSize();
    // The icon cell is the button size less 7 in each direction, and at least 1. A 23x22 button
    // gives a 16x15 icon.
    int iw = std::max(1, int(bs.cx) - 7), ih = std::max(1, int(bs.cy) - 7);
    if (strip_ && devicePixelRatioF() != stripRatio_) LoadStrip();  // moved to another screen
    // Offsets into the strip are in its own pixels, so they are doubled for a @2x strip. For image
    // 3 with iw 16 on a 2x strip, the source starts at x 96 and is 32 pixels wide.
    const int ratio = icons_.devicePixelRatio() > 1.0 ? 2 : 1;
    for (int i = 0; i < bar->GetCount(); ++i) {
      RECT r;
      bar->GetItemRect(i, &r);
      if (r.empty()) continue;
      QRect q(r.left, r.top, r.width(), r.height());
      const CToolBar::Button& b = bar->GetButton(i);
      if (b.style & TBBS_SEPARATOR) {
        // Across the bar: upright in a bar along the top or bottom, flat in one on a side.
        p.setPen(palette().mid().color());
        // A bar docked left or right stacks its buttons, so its separator is drawn as a horizontal
        // line across the bar's full width. Otherwise it is a vertical line inside the separator's
        // rectangle.
        bool side = bar->GetDockSide() == CBRS_ALIGN_LEFT || bar->GetDockSide() == CBRS_ALIGN_RIGHT;
        if (side)
          p.drawLine(2, q.center().y(), width() - 3, q.center().y());
        else
          p.drawLine(q.center().x(), q.top() + 2, q.center().x(), q.bottom() - 2);
        continue;
      }
      // A button looks down when the model marks it checked or pressed, or while the user holds
      // the left button on it here.
      bool down = (b.style & (TBBS_CHECKED | TBBS_PRESSED)) || i == pressed_;
      bool disabled = b.style & TBBS_DISABLED;
      if (down) {
        p.fillRect(q.adjusted(1, 1, -1, -1), palette().midlight());
        qDrawShadePanel(&p, q, palette(), true, 1);
      } else if (i == hot_ && !disabled) {
        qDrawShadePanel(&p, q, palette(), false, 1);
      }
      if (!icons_.isNull() && b.image >= 0) {
        QPixmap icon = QPixmap::fromImage(icons_.copy(b.image * iw * ratio, 0, iw * ratio, ih * ratio));
        icon.setDevicePixelRatio(ratio);
        // A disabled button shows its picture the way the style greys icons.
        if (disabled) icon = QIcon(icon).pixmap(QSize(iw, ih), ratio, QIcon::Disabled);
        // The icon is centred in the button and nudged one pixel right and down while the button
        // is down. In a 23-wide button with a 16-wide icon, it starts 3 pixels in, or 4 when down.
        QPoint at(q.left() + (q.width() - iw) / 2 + (down ? 1 : 0), q.top() + (q.height() - ih) / 2 + (down ? 1 : 0));
        p.drawPixmap(at, icon);
      } else if (!b.text.empty()) {
        p.setPen(disabled ? palette().mid().color() : palette().buttonText().color());
        p.drawText(q, Qt::AlignCenter, Utf8(b.text));
      }
    }
  }
  // Gives the index of the button under pos, or -1 when there is none or the button is a separator
  // or disabled. Press, release and hover all use this, so those buttons never react.
  int HitEnabled(QPoint pos) const {
    auto* bar = dynamic_cast<CToolBar*>(wnd());
    if (!bar) return -1;
    int i = bar->HitTest(POINT{pos.x(), pos.y()});
    if (i < 0) return -1;
    UINT style = bar->GetButtonStyle(i);
    return (style & (TBBS_SEPARATOR | TBBS_DISABLED)) ? -1 : i;
  }
  // A press only records the button. The command is sent at release, and only when the release
  // lands on the same enabled button.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return WindowWidget::mousePressEvent(e);
    pressed_ = HitEnabled(e->position().toPoint());
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return WindowWidget::mouseReleaseEvent(e);
    int i = HitEnabled(e->position().toPoint());
    auto* bar = dynamic_cast<CToolBar*>(wnd());
    if (bar && i >= 0 && i == pressed_) {
      UINT id = bar->GetItemID(i);
      CWnd* owner = bar->GetOwner();
      // The command is posted, not sent, so the owner handles it after this event returns. The id
      // goes in the low word and 0 in the high word.
      if (owner) PostMessage(owner->m_hWnd, WM_COMMAND, MAKELONG(WORD(id), 0), 0);
    }
    pressed_ = -1;
    update();
  }
  // A repaint happens only when the hot button changes, not on every mouse move.
  void mouseMoveEvent(QMouseEvent* e) override {
    int i = HitEnabled(e->position().toPoint());
    if (i != hot_) {
      hot_ = i;
      update();
    }
  }
  void leaveEvent(QEvent*) override {
    hot_ = -1;
    update();
  }
  // A tooltip shows for any non-separator button, disabled ones included. Returning true in every
  // ToolTip case keeps the base class from showing its own tooltip.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(e);
      auto* bar = dynamic_cast<CToolBar*>(wnd());
      int i = bar ? bar->HitTest(POINT{help->pos().x(), help->pos().y()}) : -1;
      if (i >= 0 && !(bar->GetButtonStyle(i) & TBBS_SEPARATOR))
        QToolTip::showText(help->globalPos(), ToolTipOf(bar->GetItemID(i)), this);
      else
        QToolTip::hideText();
      return true;
    }
    return WindowWidget::event(e);
  }

 private:
  // The resource id of the loaded strip; 0 means none, and paintEvent then skips reloading.
  UINT strip_ = 0;
  QImage icons_;  // the bar's picture strip
  qreal stripRatio_ = 1.0;  // the device pixel ratio it was loaded for
  // The index of the button under a held left press, or -1.
  int pressed_ = -1;
  // The index of the enabled button under the pointer, or -1.
  int hot_ = -1;
};

// Draws a CStatusBar's panes from the bar's model. The widths are recomputed at every paint, so
// changes in text and font take effect without any stored layout.
class StatusBarWidget : public WindowWidget {
 public:
  StatusBarWidget(Host& host, CStatusBar* bar, QWidget* parent) : WindowWidget(host, bar, parent) {
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  bool ShowsSurface() const override { return false; }
  void SyncContent() override { update(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    auto* bar = dynamic_cast<CStatusBar*>(wnd());
    if (!bar) return;
    // Fixed panes keep their widths (plus borders), wide enough for their widest text in
    // this font; the stretching pane takes the rest.
    const int n = bar->GetCount();
    // A negative count is treated as zero panes.
    std::vector<int> widths(size_t(std::max(0, n)));
    int fixed = 0, stretch = -1;
    for (int i = 0; i < n; ++i) {
      UINT id, style;
      int w;
      bar->GetPaneInfo(i, id, style, w);
      if ((style & SBPS_STRETCH) && stretch < 0) stretch = i;
      const std::string widest = bar->GetPaneWidestText(i);
      if (!widest.empty()) w = std::max(w, fontMetrics().horizontalAdvance(Utf8(widest)));
      // Each pane gets 6 pixels for borders and padding, plus a 2-pixel gap. With panes of 100 and
      // 50, where the second stretches, in a 400-wide bar: the widths are 106 and 56, fixed is
      // 166, and the stretching pane grows by 400-4-166 = 230 to 286. Only the first stretching
      // pane grows.
      widths[size_t(i)] = std::max(0, w) + 6;
      fixed += widths[size_t(i)] + 2;
    }
    // When the bar is narrower than the fixed panes, the stretching pane keeps its own width and
    // panes past the right edge are clipped.
    if (stretch >= 0) widths[size_t(stretch)] += std::max(0, width() - 4 - fixed);
    int x = 2;
    for (int i = 0; i < n; ++i) {
      UINT id, style;
      int w;
      bar->GetPaneInfo(i, id, style, w);
      QRect q(x, 2, widths[size_t(i)], height() - 4);
      x += widths[size_t(i)] + 2;
      // The border is drawn sunken unless the pane pops out, and a pane without borders gets no
      // frame.
      if (!(style & SBPS_NOBORDERS)) qDrawShadePanel(&p, q, palette(), !(style & SBPS_POPOUT), 1);
      // A disabled pane keeps its frame but shows no text.
      if (style & SBPS_DISABLED) continue;
      p.setPen(palette().buttonText().color());
      QString text = Utf8(bar->GetPaneText(i));
      // The text keeps 3 pixels of padding on each side, so it is elided to the pane width less 6.
      p.drawText(q.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 fontMetrics().elidedText(text, Qt::ElideRight, q.width() - 6));
    }
  }
};

// Owner-drawn lists and buttons show their surface; the presentation asks them
// to draw their items (inside the pump) whenever their content or size changes.
class OwnerDrawnWidget : public WindowWidget {
 public:
  // Wraps a control whose owner draws it. Drawing and clicks are forwarded into the pump by window
  // handle, so work still queued after the window is destroyed can detect that the window is gone.
  OwnerDrawnWidget(Host& host, CWnd* w, QWidget* parent) : WindowWidget(host, w, parent) {
    // A frame takes no clicks, as a label: what lies under it does.
    if (dynamic_cast<CStatic*>(w)) setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  // The lambda captures the handle, not the CWnd, and looks the window up again when the pump runs
  // it.
  void SyncContent() override {
    HWND h = hwnd_;
    host_.Defer(h, [h] {
      CWnd* w = CWnd::FromHandle(h);
      // A frame is drawn by its owner at its own paint.
      if (dynamic_cast<CStatic*>(w)) return w->Invalidate(FALSE);
      plat::HDC dc = w->GetDC();
      if (auto* l = dynamic_cast<CListBox*>(w)) {
        l->DrawItems(dc);
      } else if (auto* v = dynamic_cast<CListCtrl*>(w)) {
        v->DrawItems(dc);
      } else if (auto* b = dynamic_cast<CButton*>(w); b && w->GetParent()) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = w->GetDlgCtrlID();
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (w->IsWindowEnabled() ? 0 : ODS_DISABLED) | (b->GetCheck() ? ODS_SELECTED : 0);
        dis.hwndItem = h;
        dis.hDC = dc;
        w->GetClientRect(&dis.rcItem);
        w->GetParent()->SendMessage(WM_DRAWITEM, w->GetDlgCtrlID(), LPARAM(&dis));
      }
      // The owner's drawing code may destroy the window, so the DC is released through it only if
      // the handle still resolves.
      if (CWnd::FromHandle(h)) w->ReleaseDC(dc);
    });
  }
  // The press position and whether it was a double click are captured at once, because the event
  // object does not outlive this call. A list box ignores clicks outside its items.
  void mousePressEvent(QMouseEvent* e) override {
    QPoint at = e->position().toPoint();
    bool dbl = e->type() == QEvent::MouseButtonDblClick;
    HWND h = hwnd_;
    host_.Defer(h, [h, at, dbl] {
      CWnd* w = CWnd::FromHandle(h);
      if (auto* l = dynamic_cast<CListBox*>(w)) {
        BOOL outside = FALSE;
        int i = l->ItemFromPoint(POINT{at.x(), at.y()}, outside);
        if (outside || i < 0) return;
        if (dbl)
          l->UserDoubleClick(i);
        else
          l->UserSelect(i);
      } else if (auto* b = dynamic_cast<CButton*>(w)) {
        b->Click();
      } else if (dynamic_cast<CListCtrl*>(w)) {
        // The list and its owner see the click as mouse messages.
        LPARAM at2 = LPARAM(MAKELONG(WORD(at.x()), WORD(at.y())));
        w->SendMessage(dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, at2);
        // The matching button-up is sent only if the down message's handlers left the window
        // alive.
        if (CWnd::FromHandle(h)) w->SendMessage(WM_LBUTTONUP, 0, at2);
      }
    });
  }
  // A double click takes the press path, and mousePressEvent tells the two apart by the event
  // type.
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
};

// The base for controls drawn by a native Qt widget. The widget fills the control, and focus and
// keys are routed through it.
class Control : public WindowWidget {
 public:
  // The native widget draws the control; what it leaves shows its parent.
  Control(Host& host, CWnd* w, QWidget* parent) : WindowWidget(host, w, parent) {
    // Turning the opaque flag off lets the parent show through wherever the native widget does not
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
  }
  // Called once, from each subclass constructor. Reparenting makes this widget own n. The event
  // filter lets eventFilter below see n's focus and key events.
  void SetNative(QWidget* n) {
    native_ = n;
    n->setParent(this);
    n->setGeometry(rect());
    n->installEventFilter(this);
    n->show();
  }
  // The native widget follows every geometry change. Some subclasses then narrow its height.
  void Sync(UINT what) override {
    WindowWidget::Sync(what);
    if (native_) native_->setGeometry(rect());
  }
  QWidget* native() const { return native_; }
  // Focus given to the control goes to the native widget, which is the one that takes input.
  QWidget* FocusTarget() override { return native_ ? native_ : this; }

 protected:
  bool ShowsSurface() const override { return false; }
  bool HasOwnScrollBars() const override { return true; }
  void paintEvent(QPaintEvent*) override {}
  // Runs a user action on the control inside the pump, then shows its state again.
  template <class T, class F>
  void Act(F f) {
    HWND h = hwnd_;
    host_.Defer(h, [h, f] {
      if (auto* c = dynamic_cast<T*>(CWnd::FromHandle(h))) f(c);
      if (CWnd* w = CWnd::FromHandle(h)) w->NotifyChanged(WOC_CONTENT | WOC_TEXT);
    });
  }
  // The host is told when the native widget gains focus, together with Qt's reason. Return, Enter
  // and Escape are posted through PostKey and swallowed, so the dialog handles its default and
  // cancel keys. A multi-line edit keeps Return and Enter for new lines.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == native_ && e->type() == QEvent::FocusIn) {
      host_.FocusFromQt(hwnd_, static_cast<QFocusEvent*>(e)->reason());
    }
    if (o == native_ && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
      auto* k = static_cast<QKeyEvent*>(e);
      int key = k->key();
      bool multiline = dynamic_cast<QPlainTextEdit*>(native_) != nullptr;
      if (((key == Qt::Key_Return || key == Qt::Key_Enter) && !multiline) || key == Qt::Key_Escape) {
        PostKey(host_, k, e->type() == QEvent::KeyPress);
        return true;
      }
    }
    return WindowWidget::eventFilter(o, e);
  }
  QWidget* native_ = nullptr;
};

// Picks a native widget by button type. Any type not named here, owner-drawn buttons aside,
// becomes a push button.
class ButtonControl : public Control {
 public:
  ButtonControl(Host& host, CButton* b, QWidget* parent) : Control(host, b, parent) {
    DWORD type = b->ButtonType();
    if (type == BS_GROUPBOX) {
      SetNative(group_ = new QGroupBox);
      // Clicks fall through the group box to the controls placed inside it.
      setAttribute(Qt::WA_TransparentForMouseEvents);
    } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
      check_ = new QCheckBox;
      check_->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
      SetNative(check_);
      // The check state Qt toggles on its own is overwritten by the CButton's state at the next
      // sync, so the model decides the result of the click.
      QObject::connect(check_, &QCheckBox::clicked, check_, [this] { Act<CButton>([](CButton* c) { c->Click(); }); });
    } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
      radio_ = new QRadioButton;
      // Radio buttons do not uncheck each other in Qt. Exclusion is left to the CButton model,
      // whose state sync shows.
      radio_->setAutoExclusive(false);
      SetNative(radio_);
      QObject::connect(radio_, &QRadioButton::clicked, radio_, [this] { Act<CButton>([](CButton* c) { c->Click(); }); });
    } else {
      push_ = new QPushButton;
      // Without auto-default, focus does not make a push button the default. Only BS_DEFPUSHBUTTON
      // does, in SyncContent.
      push_->setAutoDefault(false);
      SetNative(push_);
      QObject::connect(push_, &QPushButton::clicked, push_, [this] { Act<CButton>([](CButton* c) { c->Click(); }); });
    }
  }

 protected:
  // The blockers stop the programmatic state changes below from emitting signals. Group titles
  // drop the '&' marks, while buttons pass the raw text to Qt, which reads '&' as a mnemonic.
  void SyncContent() override {
    auto* b = dynamic_cast<CButton*>(wnd());
    if (!b) return;
    QString text = Utf8(b->GetWindowText());
    if (group_) group_->setTitle(PlainText(b->GetWindowText()));
    if (check_) {
      QSignalBlocker s(check_);
      check_->setText(text);
      // BST_CHECKED maps to checked, BST_INDETERMINATE to partly checked, and any other value to
      // unchecked.
      check_->setCheckState(b->GetCheck() == BST_CHECKED ? Qt::Checked
                            : b->GetCheck() == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                                 : Qt::Unchecked);
    }
    if (radio_) {
      QSignalBlocker s(radio_);
      radio_->setText(text);
      radio_->setChecked(b->GetCheck() == BST_CHECKED);
    }
    if (push_) {
      push_->setText(text);
      push_->setDefault(b->ButtonType() == BS_DEFPUSHBUTTON);
    }
    // A push button, box or radio button with a picture shows it before its text,
    // drawn at 2x where pixels are dense and there is one.
    QAbstractButton* pictured = push_ ? static_cast<QAbstractButton*>(push_)
                                : check_ ? static_cast<QAbstractButton*>(check_)
                                         : radio_;
    // The icon is rebuilt only when the bitmap id changes, or when the widget is on a screen of
    // another ratio. Id 0 clears it.
    if (pictured && (b->GetBitmap() != bitmap_ || (bitmap_ && devicePixelRatioF() != bitmapRatio_))) {
      bitmap_ = b->GetBitmap();
      bitmapRatio_ = devicePixelRatioF();
      QImage img = bitmap_ ? Transparent(LoadBitmap(bitmap_, bitmapRatio_)) : QImage();
      pictured->setIcon(img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)));
      // The icon size is set in device-independent pixels: a 32x32 image loaded at 2x gives a
      // 16x16 icon.
      if (!img.isNull()) pictured->setIconSize(img.deviceIndependentSize().toSize());
    }
  }

 private:
  QGroupBox* group_ = nullptr;
  QCheckBox* check_ = nullptr;
  QRadioButton* radio_ = nullptr;
  QPushButton* push_ = nullptr;
  // The bitmap id shown now; 0 means none.
  UINT bitmap_ = 0;
  // The screen ratio the bitmap was loaded for.
  qreal bitmapRatio_ = 1.0;
};

// Uses a plain-text editor for multi-line edits and a line edit otherwise. The user's text goes to
// the CEdit, and the CEdit's text comes back at each sync.
class EditControl : public Control {
 public:
  EditControl(Host& host, CEdit* e, QWidget* parent) : Control(host, e, parent) {
    if (e->GetStyle() & ES_MULTILINE) {
      multi_ = new QPlainTextEdit;
      SetNative(multi_);
      // textChanged also fires for programmatic changes, which SyncContent blocks. Each newline
      // becomes CR LF, so "a\nb" reaches the control as "a\r\nb".
      QObject::connect(multi_, &QPlainTextEdit::textChanged, multi_, [this] {
        std::string t = ToUtf8(multi_->toPlainText());
        // Lines end in CR LF in the control's text.
        std::string crlf;
        for (char c : t) {
          if (c == '\n') crlf += '\r';
          crlf += c;
        }
        Act<CEdit>([crlf](CEdit* c) { c->UserType(crlf); });
      });
    } else {
      line_ = new QLineEdit;
      SetNative(line_);
      // textEdited fires only on user edits, not on setText.
      QObject::connect(line_, &QLineEdit::textEdited, line_, [this](const QString& s) {
        std::string t = ToUtf8(s);
        Act<CEdit>([t](CEdit* c) { c->UserType(t); });
      });
    }
  }

 protected:
  void SyncContent() override {
    auto* e = dynamic_cast<CEdit*>(wnd());
    if (!e) return;
    bool ro = e->GetStyle() & ES_READONLY;
    if (line_) {
      QString t = Utf8(e->GetWindowText());
      // The text is replaced only when it differs, so a sync after the user's own keystroke leaves
      // it alone. The old cursor is restored, clamped to the new length: cursor 10 with a
      // 4-character text lands at 4.
      if (line_->text() != t) {
        QSignalBlocker s(line_);
        int cur = line_->cursorPosition();
        line_->setText(t);
        line_->setCursorPosition(std::min<int>(cur, int(t.size())));
      }
      line_->setReadOnly(ro);
      // Password-style edits show masked characters.
      line_->setEchoMode((e->GetStyle() & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
    }
    if (multi_) {
      // Every CR is removed, not just those before a LF, so "a\r\nb" compares as "a\nb" with what
      // the editor holds.
      std::string text = e->GetWindowText(), lf;
      for (char c : text)
        if (c != '\r') lf += c;
      QString t = Utf8(lf);
      if (multi_->toPlainText() != t) {
        QSignalBlocker s(multi_);
        multi_->setPlainText(t);
      }
      multi_->setReadOnly(ro);
    }
  }

 private:
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* multi_ = nullptr;
};

// A word-wrapped, top-left label that takes neither focus nor clicks.
class StaticControl : public Control {
 public:
  StaticControl(Host& host, CStatic* s, QWidget* parent) : Control(host, s, parent) {
    label_ = new QLabel;
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetNative(label_);
    setFocusPolicy(Qt::NoFocus);
    // Statics take no clicks: what lies under them does.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void SyncContent() override {
    // '&' marks are removed as for other captions, and "&&" shows as one '&'.
    if (CWnd* w = wnd()) label_->setText(PlainText(w->GetWindowText()));
  }

 private:
  QLabel* label_;
};

// A closed combo box whose choice is wider than its field ends it in an ellipsis.
class ElidingCombo : public QComboBox {
 protected:
  // An editable combo draws its own line edit, so only a closed drop list is drawn here. The style
  // draws the frame, then the label with the current text elided to the field width less 2.
  void paintEvent(QPaintEvent* e) override {
    if (isEditable()) return QComboBox::paintEvent(e);
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    opt.currentText = fontMetrics().elidedText(opt.currentText, Qt::ElideRight, std::max(0, field.width() - 2));
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
  }
};

// List entries as wide as the list: a longer one ends in an ellipsis.
class FitWidthDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // A zero width hint keeps the view from widening for long entries, so the view's elide mode cuts
  // them. The height is the default row height.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(0, QStyledItemDelegate::sizeHint(option, index).height());
  }
};

class ComboControl : public Control {
 public:
  // Subclasses pass their own QComboBox, and otherwise an ElidingCombo is made. The style's low
  // two bits equal to CBS_DROPDOWNLIST give a closed list; every other value makes the box
  // editable.
  ComboControl(Host& host, CComboBox* c, QWidget* parent, QComboBox* combo = nullptr)
      : Control(host, c, parent), combo_(combo ? combo : new ElidingCombo) {
    combo_->setEditable((c->GetStyle() & 3) != CBS_DROPDOWNLIST);
    // Typed text is never added as an item; the items come only from the CComboBox.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    SetNative(combo_);
    // The box's height does not follow its items (they carry no icons): taken
    // while it has none, as measuring every item again at each sync is slow.
    boxHeight_ = combo_->sizeHint().height();
    // activated fires for the user's picks, not for setCurrentIndex in SyncContent.
    QObject::connect(combo_, &QComboBox::activated, combo_,
                     [this](int i) { Act<CComboBox>([i](CComboBox* c) { c->UserSelect(i); }); });
    if (QLineEdit* e = combo_->lineEdit())
      QObject::connect(e, &QLineEdit::textEdited, e, [this](const QString& s) {
        std::string t = ToUtf8(s);
        Act<CComboBox>([t](CComboBox* c) { c->UserType(t); });
      });
  }

 protected:
  // The native box keeps its own height from the top of the control, and the rest of the control's
  // area is left empty.
  void Sync(UINT what) override {
    Control::Sync(what);
    // The templates give a combo box the height of its dropped list.
    if (native_) native_->setGeometry(0, 0, width(), std::min(height(), boxHeight_));
  }
  // The items are rebuilt only when their texts differ, so an unchanged list is not cleared on
  // each sync. A selection of -1 gives Qt index -1, which shows no current item.
  void SyncContent() override {
    auto* c = dynamic_cast<CComboBox*>(wnd());
    if (!c) return;
    QSignalBlocker s(combo_);
    QStringList items;
    for (int i = 0; i < c->GetCount(); ++i) items << Utf8(c->GetLBText(i));
    QStringList now;
    for (int i = 0; i < combo_->count(); ++i) now << combo_->itemText(i);
    if (items != now) {
      combo_->clear();
      combo_->addItems(items);
    }
    combo_->setCurrentIndex(c->GetCurSel());
    // Only an editable box takes the window text, and only when it differs, so the user's typing
    // is not reset.
    if (combo_->isEditable() && combo_->currentText() != Utf8(c->GetWindowText()))
      combo_->setEditText(Utf8(c->GetWindowText()));
  }

  QComboBox* combo_;
  int boxHeight_ = 0;  // the box's own height (its size hint's)
};

// What an owner-drawn combo box shows: its owner's pictures of the items, the
// text of an item not drawn yet.
class PictureCombo : public QComboBox {
 public:
  QImage current;              // the selection, as the closed box shows it
  std::vector<QImage> plain;   // each item in the dropped list
  std::vector<QImage> lit;     // each item highlighted, once drawn so
  // 16 is used until the first Redraw sets the control's own item height.
  int itemHeight = 16;
  std::function<void(bool)> dropped;  // the list opens (true) or closes, however it closes

  // The control hears of the drop before the list shows, so its Redraw of the list's pictures is
  // queued by then.
  void showPopup() override {
    if (dropped) dropped(true);
    QComboBox::showPopup();
  }
  // The edit field's rectangle, where the closed box shows the selection.
  QRect Field() const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  }

 protected:
  // Falls back to Qt's drawing while editable or before any picture is drawn. Otherwise the style
  // draws the frame with no text or icon, and the picture is centred vertically and clipped to the
  // field: a 16-high picture in a 20-high field starts 2 below the field's top.
  void paintEvent(QPaintEvent* e) override {
    if (isEditable() || current.isNull()) return QComboBox::paintEvent(e);
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    QRect field = Field();
    p.setClipRect(field);
    p.drawImage(QPointF(field.left(), field.top() + (field.height() - current.deviceIndependentSize().height()) / 2),
                current);
  }
};

class PictureDelegate : public QStyledItemDelegate {
 public:
  explicit PictureDelegate(PictureCombo* combo) : QStyledItemDelegate(combo), combo_(combo) {}
  // A selected row uses its highlighted picture when one is drawn, then the plain picture, and
  // then Qt's own text painting, so items not drawn yet still show their text.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const size_t i = size_t(index.row());
    const bool hi = option.state & QStyle::State_Selected;
    const QImage* img = hi && i < combo_->lit.size() && !combo_->lit[i].isNull() ? &combo_->lit[i]
                        : i < combo_->plain.size() && !combo_->plain[i].isNull() ? &combo_->plain[i]
                                                                                 : nullptr;
    if (!img) return QStyledItemDelegate::paint(p, option, index);
    p->save();
    p->setClipRect(option.rect);
    p->drawImage(option.rect.topLeft(), *img);
    p->restore();
  }
  // Every row is as tall as the control's item height, whatever the picture or text needs.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return QSize(s.width(), combo_->itemHeight);
  }

 private:
  PictureCombo* combo_;
};

// Item `i` as the owner draws it into a w x h picture (white where it draws nothing),
// at the screen's pixel ratio: the picture carries the ratio.
QImage DrawComboItem(CComboBox* c, int i, int w, int h, UINT state, qreal ratio) {
  // The sizes are kept at 1 or more, and the ratio is clamped to the platform's range. The image
  // is sized from the surface and carries the surface's ratio, so callers pass device-independent
  // sizes. A disabled control adds the disabled state.
  w = std::max(1, w), h = std::max(1, h);
  ratio = std::clamp(ratio, plat::kMinPixelRatio, plat::kMaxPixelRatio);
  plat::HDC dc = plat::CreateCompatibleDC(nullptr);
  plat::HBITMAP bmp = plat::CreateCompatibleBitmap(nullptr, w, h);
  bmp->surface().Create(w, h, false, 0xFFFFFF, ratio);
  QImage img(bmp->surface().width(), bmp->surface().height(), QImage::Format_RGB32);
  img.fill(Qt::white);
  img.setDevicePixelRatio(bmp->surface().ratio());
  // The old object is selected back before the DC and bitmap are deleted.
  plat::HBITMAP old = dc->SelectObject(bmp);
  HWND hwnd = c->m_hWnd;
  // The handle is read before drawing because the owner's code may destroy the window. A null
  // image is returned when nothing was drawn or the window is gone.
  bool drawn = c->DrawItem(i, dc, RECT{0, 0, w, h}, state | (c->IsWindowEnabled() ? 0 : ODS_DISABLED));
  if (drawn) CopySurface(bmp->surface(), img, RECT{0, 0, img.width(), img.height()});
  dc->SelectObject(old);
  plat::DeleteDC(dc);
  plat::DeleteObject(bmp);
  return drawn && CWnd::FromHandle(hwnd) ? img : QImage();
}

// An owner-drawn combo box: a native combo whose closed box and dropped list show
// the pictures its owner draws (WM_DRAWITEM, run inside the pump). Opening and
// closing the list tell the control (CBN_DROPDOWN / CBN_CLOSEUP); picking an item
// selects it as a plain combo box does.
class OwnerDrawnCombo : public ComboControl {
 public:
  // Built on ComboControl with a PictureCombo, so items, selection and typing sync as for a plain
  // combo box. Pictures are added on top.
  OwnerDrawnCombo(Host& host, CComboBox* c, QWidget* parent)
      : ComboControl(host, c, parent, new PictureCombo) {
    picture_ = static_cast<PictureCombo*>(combo_);
    picture_->setItemDelegate(new PictureDelegate(picture_));
    // However the list closes (a pick, a click outside, another window), the control hears.
    list_ = picture_->view()->window();
    list_->installEventFilter(this);
    // The control's change redraws the pictures for the list's new state.
    picture_->dropped = [this](bool open) { Act<CComboBox>([open](CComboBox* c) { c->UserDropDown(open); }); };
    // Moving over the list redraws the item under the pointer as highlighted, one item at a time.
    QObject::connect(picture_, &QComboBox::highlighted, picture_, [this](int i) { DrawLit(i); });
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // The event is still passed on, so the base filter sees it.
    if (o == list_ && e->type() == QEvent::Hide && picture_->dropped) picture_->dropped(false);
    return ComboControl::eventFilter(o, e);
  }
  // The box is at least the item height plus 6, and never taller than the control. With boxHeight_
  // 22 and items 24 high, it is 30 when the control has room.
  void Sync(UINT what) override {
    ComboControl::Sync(what);
    // Tall enough for an item's picture.
    if (native_)
      native_->setGeometry(0, 0, width(),
                           std::min(height(), std::max(boxHeight_, picture_->itemHeight + 6)));
  }
  void SyncContent() override {
    ComboControl::SyncContent();
    Redraw(picture_->view()->isVisible());
  }
  // Draws the closed box's selection, or every item of the dropped list (the
  // selection highlighted) while it is open.
  void Redraw(bool open) {
    // The widths and ratio are read now, on the Qt side, for use when the pump runs the work. The
    // QPointer becomes null if the combo is deleted in between. The list is drawn as wide as the
    // wider of the control and the view.
    HWND h = hwnd_;
    QPointer<PictureCombo> pc = picture_;
    const int fieldWidth = picture_->Field().width(), listWidth = std::max(width(), picture_->view()->width());
    const qreal ratio = picture_->devicePixelRatioF();
    host_.Defer(h, [h, pc, open, fieldWidth, listWidth, ratio] {
      auto* c = dynamic_cast<CComboBox*>(CWnd::FromHandle(h));
      if (!c || !pc) return;
      // Item 0's height is used for every item, in drawing and in the delegate's row size.
      const int ih = c->GetItemHeight(0), cur = c->GetCurSel();
      pc->itemHeight = ih;
      if (!open) {
        pc->current = cur >= 0 ? DrawComboItem(c, cur, fieldWidth, ih, 0, ratio) : QImage();
        pc->update();
        return;
      }
      // Both vectors are sized to the item count. If the window goes away part-way, the rest stay
      // null and the delegate paints their text.
      std::vector<QImage> plain(size_t(c->GetCount())), lit(size_t(c->GetCount()));
      for (int i = 0; i < c->GetCount() && CWnd::FromHandle(h); ++i)
        plain[size_t(i)] = DrawComboItem(c, i, listWidth, ih, 0, ratio);
      // The selection last: the owner's highlight follows what it drew last.
      if (cur >= 0 && cur < c->GetCount() && CWnd::FromHandle(h))
        lit[size_t(cur)] = DrawComboItem(c, cur, listWidth, ih, ODS_SELECTED, ratio);
      // The owner's drawing may have deleted the combo, so the pointer is checked again before the
      // pictures are stored.
      if (!pc) return;
      pc->plain = std::move(plain);
      pc->lit = std::move(lit);
      pc->view()->viewport()->update();
    });
  }
  // The item under the pointer in the dropped list, highlighted.
  void DrawLit(int i) {
    // Draws only item i. An index out of range for the control's current count is ignored. lit
    // grows when the list has more rows than were drawn at the last Redraw.
    HWND h = hwnd_;
    QPointer<PictureCombo> pc = picture_;
    const int listWidth = std::max(width(), picture_->view()->width());
    const qreal ratio = picture_->devicePixelRatioF();
    host_.Defer(h, [h, pc, i, listWidth, ratio] {
      auto* c = dynamic_cast<CComboBox*>(CWnd::FromHandle(h));
      if (!c || !pc || i < 0 || i >= c->GetCount()) return;
      QImage img = DrawComboItem(c, i, listWidth, c->GetItemHeight(0), ODS_SELECTED, ratio);
      if (!pc) return;
      if (pc->lit.size() <= size_t(i)) pc->lit.resize(size_t(i) + 1);
      pc->lit[size_t(i)] = img;
      pc->view()->viewport()->update();
    });
  }

 private:
  PictureCombo* picture_;
  QWidget* list_ = nullptr;  // the dropped list's popup
};

class ListControl : public Control {
 public:
  // Both multiple and extended selection styles map to Qt's toggle-on-click multiple selection.
  ListControl(Host& host, CListBox* l, QWidget* parent) : Control(host, l, parent) {
    list_ = new QListWidget;
    bool multi = l->GetStyle() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
    list_->setSelectionMode(multi ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    if (l->GetStyle() & LBS_MULTICOLUMN) {
      // Items run down a column, then on in the next; the columns scroll across.
      list_->setFlow(QListView::TopToBottom);
      list_->setWrapping(true);
      list_->setResizeMode(QListView::Adjust);
      // Multi-column lists scroll across, so the vertical bar stays off.
      list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else if (!(l->GetStyle() & WS_HSCROLL)) {
      // No scrolling across: a longer entry ends in an ellipsis (whole in its tooltip).
      list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      list_->setTextElideMode(Qt::ElideRight);
      // The delegate's zero width hint is what makes the elide mode take effect.
      list_->setItemDelegate(new FitWidthDelegate(list_));
    }
    SetNative(list_);
    // Qt's own selection change is replaced at the next sync by the CListBox's, which decides what
    // is selected.
    QObject::connect(list_, &QListWidget::itemPressed, list_, [this](QListWidgetItem* it) {
      int i = list_->row(it);
      Act<CListBox>([i](CListBox* c) { c->UserSelect(i); });
    });
    QObject::connect(list_, &QListWidget::itemDoubleClicked, list_, [this](QListWidgetItem* it) {
      int i = list_->row(it);
      Act<CListBox>([i](CListBox* c) { c->UserDoubleClick(i); });
    });
  }

 protected:
  void SyncContent() override {
    auto* l = dynamic_cast<CListBox*>(wnd());
    if (!l) return;
    QSignalBlocker s(list_);
    // The grid is used only when the control gives a positive column width. Rows are the font
    // height plus 2.
    if ((l->GetStyle() & LBS_MULTICOLUMN) && l->GetColumnWidth() > 0)
      list_->setGridSize(QSize(l->GetColumnWidth(), list_->fontMetrics().height() + 2));
    // An entry wider than the list shows whole in its tooltip.
    if (list_->count() != l->GetCount()) {
      // A different count rebuilds every item. An equal count updates only the texts that changed,
      // keeping the view's scroll and item state.
      list_->clear();
      for (int i = 0; i < l->GetCount(); ++i) {
        list_->addItem(Utf8(l->GetText(i)));
        list_->item(i)->setToolTip(list_->item(i)->text());
      }
    } else {
      for (int i = 0; i < l->GetCount(); ++i)
        if (list_->item(i)->text() != Utf8(l->GetText(i))) {
          list_->item(i)->setText(Utf8(l->GetText(i)));
          list_->item(i)->setToolTip(list_->item(i)->text());
        }
    }
    // Only a positive GetSel result selects the item; zero or a negative result leaves it
    // unselected.
    for (int i = 0; i < l->GetCount(); ++i) list_->item(i)->setSelected(l->GetSel(i) > 0);
  }

 private:
  QListWidget* list_;
};

class SliderControl : public Control {
 public:
  // TBS_VERT picks a vertical slider and any other style a horizontal one.
  SliderControl(Host& host, CSliderCtrl* s, QWidget* parent) : Control(host, s, parent) {
    slider_ = new QSlider((s->GetStyle() & TBS_VERT) ? Qt::Vertical : Qt::Horizontal);
    SetNative(slider_);
    // Drags report through sliderMoved. Keys, page clicks and steps report through
    // actionTriggered, where sliderPosition already holds the new position.
    QObject::connect(slider_, &QSlider::sliderMoved, slider_,
                     [this](int v) { Act<CSliderCtrl>([v](CSliderCtrl* c) { c->UserSetPos(v); }); });
    QObject::connect(slider_, &QSlider::actionTriggered, slider_, [this](int) {
      int v = slider_->sliderPosition();
      Act<CSliderCtrl>([v](CSliderCtrl* c) { c->UserSetPos(v); });
    });
  }

 protected:
  void SyncContent() override {
    auto* s = dynamic_cast<CSliderCtrl*>(wnd());
    if (!s) return;
    QSignalBlocker b(slider_);
    // The value is not pushed while the user drags, so a model that lags behind does not pull the
    // thumb back.
    slider_->setRange(s->GetRangeMin(), s->GetRangeMax());
    if (!slider_->isSliderDown()) slider_->setValue(s->GetPos());
  }

 private:
  QSlider* slider_;
};

// A scroll bar control moves only when its parent sets the position: the user's
// arrows, track clicks and thumb drop go to the parent as scroll codes.
class ScrollBarControl : public Control {
 public:
  // The page step is fixed at 10 in the bar's units and does not follow the control.
  ScrollBarControl(Host& host, CScrollBar* s, QWidget* parent) : Control(host, s, parent) {
    bar_ = new QScrollBar((s->GetStyle() & SBS_VERT) ? Qt::Vertical : Qt::Horizontal);
    bar_->setPageStep(10);
    SetNative(bar_);
    QObject::connect(bar_, &QScrollBar::actionTriggered, bar_, [this](int action) {
      UINT code = 0;
      // An action that ScrollCodeOf maps to no code sends nothing.
      if (!ScrollCodeOf(action, &code)) return;
      const int pos = bar_->sliderPosition();
      Act<CScrollBar>([code, pos](CScrollBar* c) { c->UserScroll(code, pos); });
    });
    // Dropping the thumb sends SB_THUMBPOSITION with the final position, and the parent may then
    // set the bar there.
    QObject::connect(bar_, &QScrollBar::sliderReleased, bar_, [this] {
      const int pos = bar_->sliderPosition();
      Act<CScrollBar>([pos](CScrollBar* c) { c->UserScroll(SB_THUMBPOSITION, pos); });
    });
  }

 protected:
  void SyncContent() override {
    auto* s = dynamic_cast<CScrollBar*>(wnd());
    if (!s) return;
    int lo = 0, hi = 0;
    s->GetScrollRange(&lo, &hi);
    QSignalBlocker b(bar_);
    bar_->setRange(lo, hi);
    // The position is left alone during a drag so the thumb stays under the pointer.
    if (!bar_->isSliderDown()) bar_->setValue(s->GetScrollPos());
  }

 private:
  QScrollBar* bar_;
};

class ProgressControl : public Control {
 public:
  // A bar without text that does not take focus.
  ProgressControl(Host& host, CProgressCtrl* p, QWidget* parent) : Control(host, p, parent) {
    bar_ = new QProgressBar;
    bar_->setTextVisible(false);
    SetNative(bar_);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void SyncContent() override {
    auto* p = dynamic_cast<CProgressCtrl*>(wnd());
    if (!p) return;
    int lo, hi;
    p->GetRange(lo, hi);
    // A reversed range such as (100, 0) is shown as 0 to 100.
    bar_->setRange(std::min(lo, hi), std::max(lo, hi));
    bar_->setValue(p->GetPos());
  }

 private:
  QProgressBar* bar_;
};

class SpinControl : public Control {
 public:
  // Two auto-repeating arrow buttons in one box, laid out by Sync. With UDS_HORZ, "up" is the
  // right arrow.
  SpinControl(Host& host, CSpinButtonCtrl* s, QWidget* parent) : Control(host, s, parent) {
    auto* box = new QWidget;
    horizontal_ = s->GetStyle() & UDS_HORZ;
    up_ = new QToolButton(box);
    down_ = new QToolButton(box);
    up_->setArrowType(horizontal_ ? Qt::RightArrow : Qt::UpArrow);
    down_->setArrowType(horizontal_ ? Qt::LeftArrow : Qt::DownArrow);
    up_->setAutoRepeat(true);
    down_->setAutoRepeat(true);
    SetNative(box);
    // A held arrow repeats; its steps grow by the control's stages.
    for (QToolButton* b : {up_, down_}) {
      const int sign = b == up_ ? 1 : -1;
      // Each press restarts the timer, and every click, repeats included, asks StepAfter for the
      // step after that many seconds held. A click 2.5 seconds into a hold passes 2.5.
      QObject::connect(b, &QToolButton::pressed, b, [this] { held_.start(); });
      QObject::connect(b, &QToolButton::clicked, b, [this, sign] {
        const double seconds = held_.isValid() ? double(held_.elapsed()) / 1000.0 : 0.0;
        Act<CSpinButtonCtrl>([sign, seconds](CSpinButtonCtrl* c) { c->UserDelta(sign * c->StepAfter(seconds)); });
      });
    }
  }

 protected:
  // Any odd pixel goes to the second half. Height 21 gives the up arrow 10 and the down arrow 11.
  void Sync(UINT what) override {
    Control::Sync(what);
    int w = width(), h = height();
    if (horizontal_) {
      down_->setGeometry(0, 0, w / 2, h);
      up_->setGeometry(w / 2, 0, w - w / 2, h);
    } else {
      up_->setGeometry(0, 0, w, h / 2);
      down_->setGeometry(0, h / 2, w, h - h / 2);
    }
  }

 private:
  bool horizontal_;
  QToolButton* up_;
  QToolButton* down_;
  QElapsedTimer held_;
};

class ListViewControl : public Control {
 public:
  // A flat QTreeWidget with no root decoration serves as a multi-column list view with whole-row
  // selection.
  ListViewControl(Host& host, CListCtrl* l, QWidget* parent) : Control(host, l, parent) {
    tree_ = new QTreeWidget;
    tree_->setRootIsDecorated(false);
    tree_->setSelectionMode((l->GetStyle() & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                             : QAbstractItemView::ExtendedSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    SetNative(tree_);
    // A press sends the row index as a click, and the selection comes back from the control at the
    // next sync.
    QObject::connect(tree_, &QTreeWidget::itemPressed, tree_, [this](QTreeWidgetItem* it, int) {
      int i = tree_->indexOfTopLevelItem(it);
      Act<CListCtrl>([i](CListCtrl* c) { c->UserClick(i); });
    });
    QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, tree_, [this](QTreeWidgetItem* it, int) {
      int i = tree_->indexOfTopLevelItem(it);
      Act<CListCtrl>([i](CListCtrl* c) { c->UserDoubleClick(i); });
    });
    if (l->GetStyle() & LVS_EDITLABELS) {
      tree_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
      // An edited first column is the user's label edit; the control decides the text.
      QObject::connect(tree_, &QTreeWidget::itemChanged, tree_, [this](QTreeWidgetItem* it, int column) {
        if (column != 0) return;
        const int i = tree_->indexOfTopLevelItem(it);
        const std::string text = it->text(0).toUtf8().toStdString();
        Act<CListCtrl>([i, text](CListCtrl* c) { c->UserEditLabel(i, text); });
      });
    }
  }

 protected:
  // There is at least one column, so rows still show their first text when the control defines
  // none, and the header is then hidden. Extra rows are removed from the end and missing rows are
  // added there. Every cell's text is set again on each sync, and the blocker keeps setText from
  // looking like a user label edit.
  void SyncContent() override {
    auto* l = dynamic_cast<CListCtrl*>(wnd());
    if (!l) return;
    QSignalBlocker s(tree_);
    int cols = std::max(1, l->GetColumnCount());
    QStringList headers;
    for (int c = 0; c < l->GetColumnCount(); ++c) headers << Utf8(l->GetColumn(c)->text);
    tree_->setColumnCount(cols);
    tree_->setHeaderLabels(headers);
    tree_->setHeaderHidden(l->GetColumnCount() == 0);
    for (int c = 0; c < l->GetColumnCount(); ++c)
      if (l->GetColumnWidth(c) > 0) tree_->setColumnWidth(c, l->GetColumnWidth(c));
    while (tree_->topLevelItemCount() > l->GetItemCount()) delete tree_->takeTopLevelItem(tree_->topLevelItemCount() - 1);
    while (tree_->topLevelItemCount() < l->GetItemCount()) tree_->addTopLevelItem(new QTreeWidgetItem);
    for (int i = 0; i < l->GetItemCount(); ++i) {
      QTreeWidgetItem* it = tree_->topLevelItem(i);
      for (int c = 0; c < cols; ++c) it->setText(c, Utf8(l->GetItemText(i, c)));
      // Editable flags are added each sync, since items added above start without them.
      if (l->GetStyle() & LVS_EDITLABELS) it->setFlags(it->flags() | Qt::ItemIsEditable);
      it->setSelected(l->GetItemState(i, LVIS_SELECTED) != 0);
    }
  }

 private:
  QTreeWidget* tree_;
};

class TabControl : public Control {
 public:
  // Tabs keep their natural widths instead of stretching across the bar.
  TabControl(Host& host, CTabCtrl* t, QWidget* parent) : Control(host, t, parent) {
    tabs_ = new QTabBar;
    tabs_->setExpanding(false);
    SetNative(tabs_);
    QObject::connect(tabs_, &QTabBar::tabBarClicked, tabs_,
                     [this](int i) { Act<CTabCtrl>([i](CTabCtrl* c) { c->UserSelect(i); }); });
  }

 protected:
  void Sync(UINT what) override {
    Control::Sync(what);
    // Only the tab strip's own height is covered. The page area below is left to other controls.
    if (native_) native_->setGeometry(0, 0, width(), std::min(height(), tabs_->sizeHint().height()));
  }
  void SyncContent() override {
    auto* t = dynamic_cast<CTabCtrl*>(wnd());
    if (!t) return;
    QSignalBlocker s(tabs_);
    while (tabs_->count() > t->GetItemCount()) tabs_->removeTab(tabs_->count() - 1);
    while (tabs_->count() < t->GetItemCount()) tabs_->addTab(QString());
    // Tabs are added or removed at the end to match the count. Captions lose their '&' marks.
    for (int i = 0; i < t->GetItemCount(); ++i) tabs_->setTabText(i, PlainText(t->GetItemText(i)));
    tabs_->setCurrentIndex(t->GetCurSel());
  }

 private:
  QTabBar* tabs_;
};

// Each class is checked for its own owner-draw style. A button counts only when its type is
// BS_OWNERDRAW, and a static answers for itself.
bool OwnerDrawn(CWnd* w) {
  DWORD s = w->GetStyle();
  if (auto* b = dynamic_cast<CButton*>(w)) return b->ButtonType() == BS_OWNERDRAW;
  if (dynamic_cast<CListBox*>(w)) return s & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
  if (dynamic_cast<CComboBox*>(w)) return s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE);
  if (dynamic_cast<CListCtrl*>(w)) return s & LVS_OWNERDRAWFIXED;
  if (auto* st = dynamic_cast<CStatic*>(w)) return st->IsOwnerDrawn();
  return false;
}

}  // namespace

namespace controls {

// The order matters. Bars come first. An owner-drawn combo is caught before the general
// owner-drawn case so that it gets the picture combo. Owner-drawn windows are caught before the
// plain class checks. Any class not listed gives nullptr.
WindowWidget* Make(Host& host, CWnd* w, QWidget* parent) {
  if (auto* t = dynamic_cast<CToolBar*>(w)) return new ToolBarWidget(host, t, parent);
  if (auto* s = dynamic_cast<CStatusBar*>(w)) return new StatusBarWidget(host, s, parent);
  if (auto* c = dynamic_cast<CComboBox*>(w); c && OwnerDrawn(w)) return new OwnerDrawnCombo(host, c, parent);
  if (OwnerDrawn(w)) return new OwnerDrawnWidget(host, w, parent);
  if (auto* b = dynamic_cast<CButton*>(w)) return new ButtonControl(host, b, parent);
  if (auto* e = dynamic_cast<CEdit*>(w)) return new EditControl(host, e, parent);
  if (auto* s = dynamic_cast<CStatic*>(w)) return new StaticControl(host, s, parent);
  if (auto* c = dynamic_cast<CComboBox*>(w)) return new ComboControl(host, c, parent);
  if (auto* l = dynamic_cast<CListBox*>(w)) return new ListControl(host, l, parent);
  if (auto* s = dynamic_cast<CSliderCtrl*>(w)) return new SliderControl(host, s, parent);
  if (auto* s = dynamic_cast<CScrollBar*>(w)) return new ScrollBarControl(host, s, parent);
  if (auto* p = dynamic_cast<CProgressCtrl*>(w)) return new ProgressControl(host, p, parent);
  if (auto* s = dynamic_cast<CSpinButtonCtrl*>(w)) return new SpinControl(host, s, parent);
  if (auto* l = dynamic_cast<CListCtrl*>(w)) return new ListViewControl(host, l, parent);
  if (auto* t = dynamic_cast<CTabCtrl*>(w)) return new TabControl(host, t, parent);
  return nullptr;
}

}  // namespace controls
}  // namespace pres
