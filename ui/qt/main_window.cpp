#include "main_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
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
#include <QPlainTextDocumentLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextBoundaryFinder>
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

#include "content_lines.h"
#include "messages.h"
#include "qt_text.h"

namespace txtseal::ui::qt {

namespace {

// The credit link acts on the press of the left button, not on its release.
// The second press of a double click comes as the double click and opens
// nothing, though a widget hands double clicks on to its press handler.
class CreditLink final : public QLabel {
 public:
  CreditLink(QWidget* parent, std::function<void()> pressed) : QLabel(parent), pressed_(std::move(pressed)) {}

  void press() const { pressed_(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && event->button() == Qt::LeftButton) press();
    QLabel::mousePressEvent(event);
  }

 private:
  std::function<void()> pressed_;
};

// What screen readers learn of the credit link: a link named by its text,
// whose press action opens the page as a click does. Qt would present the
// label as static text.
class AccessibleCreditLink final : public QAccessibleWidget {
 public:
  explicit AccessibleCreditLink(CreditLink& link) : QAccessibleWidget(&link, QAccessible::Link) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return link().text();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.linked = true;
    return s;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  QString localizedActionName(const QString& action) const override {
    return action == pressAction() ? fromUtf8(messages::kLinkDefaultAction)
                                   : QAccessibleWidget::localizedActionName(action);
  }
  void doAction(const QString& action) override {
    if (action == pressAction()) link().press();
  }

 private:
  [[nodiscard]] CreditLink& link() const { return static_cast<CreditLink&>(*widget()); }
};

// Asked before Qt's own factories, for every object a screen reader meets;
// it answers for the credit link alone.
QAccessibleInterface* accessibleCreditLink(const QString&, QObject* object) {
  auto* link = dynamic_cast<CreditLink*>(object);
  return link ? new AccessibleCreditLink(*link) : nullptr;
}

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

// The longest run of characters without a break opportunity that the content
// box still wraps at word boundaries. Before each line it fills, Qt's word
// wrapping looks for the end of the word that would overflow it and only then
// falls back to breaking anywhere; in a run of n characters that costs
// n * n / (characters per line): minutes for a few MiB of letters without a
// space. A box whose text holds a longer run wraps anywhere, which costs what
// the line holds. 200 characters are a few lines of the box: longer than any
// word a reader wants kept whole, short enough to keep the search cheap.
constexpr qsizetype kLongestWordWrappedRun = 200;

// Characters after which a line always breaks: the box's own line marks and
// the control characters a pasted text may bring.
bool isHardBreak(QChar c) {
  switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case QChar::LineSeparator:
    case QChar::ParagraphSeparator:
      return true;
    default:
      return false;
  }
}

// True when the line holds a run longer than kLongestWordWrappedRun without
// a break opportunity, by the Unicode line breaking rules that Qt's layout
// follows too. The rules are applied piece by piece, so that a long run shows
// at once; each piece reaches far enough into the next to hold a long run
// that starts in it.
bool lineHasUnbreakableRun(QStringView line) {
  constexpr qsizetype kPiece = 16 * 1024;
  for (qsizetype from = 0; from < line.size(); from += kPiece) {
    const QStringView piece = line.sliced(from, std::min(line.size() - from, kPiece + kLongestWordWrappedRun + 1));
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, piece);
    qsizetype last = 0;
    for (qsizetype at = breaks.toNextBoundary(); at != -1; at = breaks.toNextBoundary()) {
      if (at - last > kLongestWordWrappedRun) return true;
      last = at;
    }
  }
  return false;
}

// The same for a text of many lines. Only lines longer than the bound are
// looked at closely.
bool hasUnbreakableRun(QStringView text) {
  qsizetype lineStart = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !isHardBreak(text[i])) continue;
    if (i - lineStart > kLongestWordWrappedRun && lineHasUnbreakableRun(text.sliced(lineStart, i - lineStart))) {
      return true;
    }
    lineStart = i + 1;
  }
  return false;
}

// How the box wraps once `added` characters at `from` have changed: the mode
// it had, unless the change may have made or removed a long run.
QTextOption::WrapMode fittingWrapMode(QTextDocument& document, QTextOption::WrapMode mode, int from, int added) {
  // The end of the last block counts as a character of its own.
  const int length = document.characterCount() - 1;
  bool longRun = false;
  if (length <= kLongestWordWrappedRun) {
    longRun = false;  // no room for a long run: an emptied box wraps words again
  } else if (from == 0 && added >= length) {
    longRun = hasUnbreakableRun(document.toRawText());  // a new text
  } else if (mode == QTextOption::WrapAnywhere) {
    // A long run may have gone, but finding out would read the whole text
    // on every key.
    return mode;
  } else {
    // A run longer than the bound that holds a changed character shows as
    // one with that many characters on either side of the change.
    QTextCursor near(&document);
    near.setPosition(std::max(0, from - static_cast<int>(kLongestWordWrappedRun)));
    near.setPosition(std::min(length, from + added + static_cast<int>(kLongestWordWrappedRun)),
                     QTextCursor::KeepAnchor);
    longRun = hasUnbreakableRun(near.selectedText());
  }
  return longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

// The content box's layout: Qt's own, which before it lays out a change of
// the text chooses the wrap mode that fits the text now. A new mode set from
// outside would lay the text out at once and again for the change; here it
// is laid out once.
class WrapChoosingLayout final : public QPlainTextDocumentLayout {
 public:
  WrapChoosingLayout(QTextDocument& document, QPlainTextEdit& box) : QPlainTextDocumentLayout(&document), box_(box) {}

 protected:
  void documentChanged(int from, int removed, int added) override {
    if (switching_) return;  // the new mode's relayout of the whole text, done below
    const QTextOption::WrapMode mode = fittingWrapMode(*document(), box_.wordWrapMode(), from, added);
    if (mode == box_.wordWrapMode()) {
      QPlainTextDocumentLayout::documentChanged(from, removed, added);
      return;
    }
    switching_ = true;
    box_.setWordWrapMode(mode);
    switching_ = false;
    // Every block anew; blocks out of sight are laid out when shown.
    QPlainTextDocumentLayout::documentChanged(0, 0, document()->characterCount());
  }

 private:
  QPlainTextEdit& box_;
  bool switching_ = false;
};

// The content box: a text dropped or pasted into it goes in as far as the box
// takes it, as an edit box with a maximum length takes it.
class ContentBox final : public QPlainTextEdit {
 public:
  ContentBox(QWidget* parent, std::size_t limit)
      : QPlainTextEdit(parent),
        limit_(static_cast<qsizetype>(std::min<std::size_t>(limit, std::numeric_limits<qsizetype>::max()))) {}

 protected:
  void insertFromMimeData(const QMimeData* source) override {
    if (!source || !source->hasText()) return QPlainTextEdit::insertFromMimeData(source);
    const QString text = source->text();
    // What the selection frees, a CR LF in it counted once: a little less
    // than it may be.
    const QTextCursor cursor = textCursor();
    const qsizetype room = limit_ - contentLength(*document()) + cursor.selectionEnd() - cursor.selectionStart();
    const qsizetype fits = fittingLength(text, std::max<qsizetype>(room, 0));
    if (fits == text.size()) return QPlainTextEdit::insertFromMimeData(source);
    QApplication::beep();
    QMimeData part;
    part.setText(text.first(fits));
    QPlainTextEdit::insertFromMimeData(&part);
  }

 private:
  qsizetype limit_;
};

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
  QAccessible::installFactory(accessibleCreditLink);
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
          if (role == Role::ImportButton) runCommand([this] { commands_.onImport(); });
          if (role == Role::SaveButton) runCommand([this] { commands_.onSave(); });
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
        auto* link = new CreditLink(this, [this] { runCommand([this] { commands_.onCreditPressed(); }); });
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
        runCommand([&] { commands_.onStartedWith(arguments); });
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
        if (takesInput()) runCommand([&] { commands_.onFilesDropped(paths); });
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

void MainWindow::runCommand(const std::function<void()>& command) {
  // A click that reaches a button while a command's work runs (the window
  // itself takes no input then) starts nothing.
  if (toolkit_.busy()) return;
  command();
  // Through the usual path, which asks about unsaved text; after the click.
  if (std::exchange(closeHeld_, false)) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing now would end the command under the work: the request is carried
  // out once the command is done (runCommand).
  if (toolkit_.busy()) {
    closeHeld_ = true;
    event->ignore();
    return;
  }
  if (commands_.mayClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace txtseal::ui::qt
