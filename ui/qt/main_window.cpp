#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accessible.h"
#include "content_box.h"
#include "content_lines.h"
#include "credit_link.h"
#include "messages.h"
#include "qt_text.h"
#include "wrap_layout.h"

namespace txtseal::ui::qt {

namespace {

// The paths of a drag's files, each with the bytes of its name, when the
// drag holds local files only. A name that is no UTF-8 comes in the URL
// percent-encoded byte by byte, which QUrl::toLocalFile would turn into
// replacement characters.
std::optional<std::vector<std::string>> localFiles(const QMimeData* data) {
  if (!data || !data->hasUrls()) return std::nullopt;
  std::vector<std::string> paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0) {
      paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());  // another machine's, as Qt names it
    } else {
      paths.push_back(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
    }
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

// Black text on white, and no selection drawn while the box has no focus.
void paintAsEditBox(QWidget& box) {
  QPalette palette = box.palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
  box.setPalette(palette);
}

void setTextColor(QWidget& label, QColor color) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, color);
  label.setPalette(palette);
}

}  // namespace

MainWindow::MainWindow(std::size_t contentLimit)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      contentBox_(new ContentBox(this, contentLimit)),
      passwordBox_(new QLineEdit(this)),
      toolkit_(*this, *contentBox_, *passwordBox_, [this](const QKeyEvent& key) { handleKey(key); }, contentLimit) {
  setWindowTitle(fromUtf8(kWindowTitle));
  setWindowIcon(QIcon(QStringLiteral(":/txtseal.ico")));
  // A fixed frame: the window manager gets equal least and largest sizes.
  setFixedSize(kClientWidth, kClientHeight);
  // Once for the process; installing it again changes nothing.
  installAccessibility();
  createControls();
  setAcceptDrops(true);
}

void MainWindow::createControls() {
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    const ControlForm& form = kControls[i];
    QWidget* widget = nullptr;
    switch (form.kind) {
      case Kind::MultiLineEdit: {
        QPlainTextEdit& box = *contentBox_;
        // Wraps at the right edge, long words too; no scroll bars, the view
        // follows the caret. Its layout turns to wrapping anywhere while the
        // text holds a long run without a break opportunity.
        box.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        box.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* document = new QTextDocument(&box);
        document->setDocumentLayout(new WrapChoosingLayout(*document, box));
        box.setDocument(document);
        box.setPlainText(fromUtf8(form.text));
        paintAsEditBox(box);
        widget = &box;
        break;
      }
      case Kind::SingleLineEdit: {
        QLineEdit& box = *passwordBox_;
        box.setEchoMode(QLineEdit::Normal);  // the password shows as typed
        box.setMaxLength(std::numeric_limits<int>::max());
        box.setText(fromUtf8(form.text));
        paintAsEditBox(box);
        widget = &box;
        break;
      }
      case Kind::PushButton: {
        auto* button = new QPushButton(fromUtf8(form.text), this);
        // No default button: Enter clicks nothing.
        button->setAutoDefault(false);
        button->setDefault(false);
        const Role role = form.role;
        connect(button, &QPushButton::clicked, this, [this, role] {
          if (role == Role::ImportButton) commands_.run([this] { commands_.onImport(); });
          if (role == Role::SaveButton) commands_.run([this] { commands_.onSave(); });
        });
        widget = button;
        break;
      }
      case Kind::Label: {
        auto* label = new QLabel(fromUtf8(form.text), this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setTextColor(*label, Qt::black);
        widget = label;
        break;
      }
      case Kind::TransparentLabel: {
        // A screen reader's press too, which no busy window drops as it drops input.
        auto* link = new CreditLink(this, [this] { commands_.run([this] { commands_.onCreditPressed(); }); });
        // Plain text: "&" and "<" are drawn as they are.
        link->setTextFormat(Qt::PlainText);
        link->setText(fromUtf8(form.text));
        link->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        link->setAutoFillBackground(false);  // the window shows through
        const Color c = kCreditLinkColor;
        setTextColor(*link, QColor(c.red, c.green, c.blue));
        QFont font = link->font();
        font.setPixelSize(kCreditLinkCharHeight);
        font.setWeight(QFont::Normal);
        font.setItalic(false);
        font.setUnderline(true);
        link->setFont(font);
        link->setCursor(Qt::PointingHandCursor);
        widget = link;
        break;
      }
    }
    widget->setObjectName(fromUtf8(form.name));
    widget->setGeometry(form.place.left, form.place.top, form.place.width, form.place.height);
    widget->installEventFilter(this);
    controls_[i] = widget;
  }
  // What screen readers announce: the password box by its caption, which
  // also labels it; the content box by a name it shows nowhere. The buttons
  // and the credit link are named by their texts.
  auto& caption = *static_cast<QLabel*>(control(Role::PasswordCaption));
  caption.setBuddy(passwordBox_);
  passwordBox_->setAccessibleName(caption.text());
  contentBox_->setAccessibleName(fromUtf8(messages::kContentBoxName));
  // The edit boxes take dragged text as text, and hand dragged files to the
  // window; the content box's drops come to its viewport.
  contentBox_->viewport()->installEventFilter(this);

  // Only the controls of the Tab order take the focus, the labels never.
  for (QWidget* widget : controls_) widget->setFocusPolicy(Qt::NoFocus);
  for (const Role role : kTabOrder) control(role)->setFocusPolicy(Qt::StrongFocus);
  for (std::size_t i = 0; i + 1 < kTabOrder.size(); ++i) setTabOrder(control(kTabOrder[i]), control(kTabOrder[i + 1]));
}

void MainWindow::showCentred() {
  // The form's outer size, centred on the primary screen; the window manager
  // adds its own frame around the client area.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const Point origin = centredOrigin(screen.width(), screen.height());
  move(screen.left() + origin.x, screen.top() + origin.y);
  show();
  control(kInitialFocus)->setFocus(Qt::OtherFocusReason);
}

void MainWindow::showStartedWith(std::vector<std::string> arguments) {
  showCentred();
  // After the window is shown, so that a message about the file has the
  // window behind it.
  QMetaObject::invokeMethod(
      this,
      [this, arguments = std::move(arguments)] {
        commands_.run([&] { commands_.onStartedWith(arguments); });
      },
      Qt::QueuedConnection);
}

const ControlForm* MainWindow::formOf(const QWidget* widget) const {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (controls_[i] == widget) return &kControls[i];
  }
  return nullptr;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (handleKey(static_cast<const QKeyEvent&>(*event))) return true;
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      // Files dragged onto an edit box are the window's; text stays the box's.
      if ((watched == contentBox_->viewport() || watched == passwordBox_) &&
          takeFileDrag(static_cast<QDropEvent&>(*event))) {
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!takeFileDrag(*event)) event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!takeFileDrag(*event)) event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (!takeFileDrag(*event)) event->ignore();
}

bool MainWindow::takeFileDrag(QDropEvent& event) {
  std::optional<std::vector<std::string>> files = localFiles(event.mimeData());
  if (!files) return false;
  const Qt::DropActions offered = event.possibleActions();
  const Qt::DropAction action = offered & Qt::CopyAction ? Qt::CopyAction
                                : offered & Qt::LinkAction ? Qt::LinkAction
                                                           : Qt::IgnoreAction;
  if (action == Qt::IgnoreAction || !takesInput()) {
    event.ignore();
    return true;
  }
  event.setDropAction(action);
  event.accept();
  if (event.type() != QEvent::Drop) return true;
  // The files are imported after the drop: the program they came from waits
  // for its end, and a message about them would keep it waiting.
  QMetaObject::invokeMethod(
      this,
      [this, paths = std::move(*files)] {
        if (takesInput()) commands_.run([&] { commands_.onFilesDropped(paths); });
      },
      Qt::QueuedConnection);
  return true;
}

bool MainWindow::takesInput() const { return !toolkit_.busy() && !QApplication::activeModalWidget(); }

bool MainWindow::handleKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool ctrlOrAlt = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // While a command's work runs, only Esc acts: its request to close is held.
  if (toolkit_.busy() && key.key() != Qt::Key_Escape) return true;
  const ControlForm* focused = formOf(focusWidget());
  switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      // Never typed into the content box, with or without modifiers.
      if (!ctrlOrAlt) {
        const Role next = nextInTabOrder(focused ? focused->role : kInitialFocus,
                                         shift || key.key() == Qt::Key_Backtab);
        control(next)->setFocus(shift ? Qt::BacktabFocusReason : Qt::TabFocusReason);
      }
      return true;
    }
    case Qt::Key_Escape:
      if (modifiers == Qt::NoModifier) close();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!focused || focused->role != Role::ContentBox) return true;  // no default button
      // Every Enter breaks the line the same way, with a CR LF, also inside
      // a line that came after another break; Shift+Enter would otherwise put
      // a line separator of its own into the box.
      {
        QTextCursor cursor = contentBox_->textCursor();
        cursor.insertBlock(typedBreakFormat(cursor.blockFormat()), cursor.charFormat());
        contentBox_->ensureCursorVisible();
      }
      return true;
    case Qt::Key_F1:
      return true;
    default:
      return false;
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Held while a command's work runs, and asked about unsaved text.
  if (commands_.onCloseRequested()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace txtseal::ui::qt
