#include "qt_toolkit.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QUrl>
#include <QWindow>
#include <algorithm>

#include "busy_work.h"
#include "code_page.h"
#include "content_lines.h"
#include "form.h"
#include "qt_text.h"

namespace txtseal::ui::qt {

namespace {

// The text as UTF-8; nothing when it is not valid UTF-16 (a lone surrogate),
// which QString::toUtf8 would silently turn into a replacement character.
std::optional<std::string> exactUtf8(const QString& text) {
  if (!text.isValidUtf16()) return std::nullopt;
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// What a user does to a window: keys, the mouse, an input method's text, a
// drop. Not the window manager's requests to close it, which the window holds.
bool isUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// The window's state while work runs: under the wait cursor, and deaf to
// its input, which is dropped, not kept for later, so nothing typed meanwhile
// lands in the box afterwards; only the keys that mean the same anywhere
// reach the window. Painting, timers and the window manager's requests go on.
class BusyWindow final : public QObject {
 public:
  BusyWindow(QWidget& window, bool& busy, const QtToolkit::KeyHandler& keys)
      : window_(window), busy_(busy), keys_(keys) {
    busy_ = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~BusyWindow() override {
    QCoreApplication::instance()->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
    busy_ = false;
  }
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

 protected:
  // Sees every event of the application first, before the widget's own filters.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!isUserInput(event->type()) || !isPartOfWindow(watched)) return false;
    // Taken, so that no shortcut acts on the key either.
    if (event->type() == QEvent::ShortcutOverride) event->accept();
    if (event->type() == QEvent::KeyPress && keys_) keys_(static_cast<const QKeyEvent&>(*event));
    return true;
  }

 private:
  // The window's own input comes to its native window first and then to the
  // widget, and an input method's text straight to the widget.
  bool isPartOfWindow(const QObject* watched) const {
    if (watched == window_.windowHandle()) return true;
    return watched->isWidgetType() && static_cast<const QWidget*>(watched)->window() == &window_;
  }

  QWidget& window_;
  bool& busy_;
  const QtToolkit::KeyHandler& keys_;
};

}  // namespace

std::optional<Text> QtToolkit::contentText() {
  return toCodePage(contentLines(*contentBox_.document()));
}

bool QtToolkit::setContentText(const Text& text) {
  bool exact = true;
  const QString shown = fromCodePage(text, &exact);
  setContentLines(contentBox_, shown);
  contentBox_.document()->setModified(false);
  return exact;
}

bool QtToolkit::showsExactly(const Text& text) {
  bool exact = true;
  fromCodePage(text, &exact);
  return exact;
}

// Line breaks as the text holds them, a CR LF as two.
std::size_t QtToolkit::contentLength(const Text& text) { return static_cast<std::size_t>(fromCodePage(text).size()); }

bool QtToolkit::contentModified() { return contentBox_.document()->isModified(); }

std::optional<Text> QtToolkit::passwordText() { return toCodePage(passwordBox_.text()); }

// Line breaks as the box holds them, as contentText gives them.
std::optional<std::string> QtToolkit::contentUtf8() {
  return exactUtf8(contentLines(*contentBox_.document()));
}

Toolkit::Later QtToolkit::contentTextLater() {
  return [lines = contentLines(*contentBox_.document())]() -> std::optional<std::string> {
    std::optional<Text> text = toCodePage(lines);
    if (!text) return std::nullopt;
    return text->str();
  };
}

Toolkit::Later QtToolkit::contentUtf8Later() {
  return [lines = contentLines(*contentBox_.document())] { return exactUtf8(lines); };
}

void QtToolkit::setContentUtf8(std::string_view text) {
  setContentLines(contentBox_, fromUtf8(text));
  contentBox_.document()->setModified(false);
}

std::optional<std::string> QtToolkit::passwordUtf8() { return exactUtf8(passwordBox_.text()); }

void QtToolkit::runBusy(const std::function<void()>& work) {
  // Quit from the worker's thread by a queued call, which runs on this one.
  QEventLoop loop;
  const BusyWindow busy(window_, busy_, keys_);
  runOnWorker(
      work, [&] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); },
      // Not with ExcludeUserInputEvents: that keeps the input for later, when
      // keys typed now would land in the box. The busy window drops it instead.
      [&] { loop.exec(); });
}

void QtToolkit::closeWindow() { QMetaObject::invokeMethod(&window_, &QWidget::close, Qt::QueuedConnection); }

std::string QtToolkit::documentsDirectory() {
  // The desktop's own, where it names one that is there.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return QFile::encodeName(documents).toStdString();
  return QFile::encodeName(QDir::homePath()).toStdString();
}

std::string QtToolkit::programDirectory() {
  return directoryOf(QCoreApplication::applicationFilePath().toStdString());
}

std::optional<ChosenFile> QtToolkit::runFileDialog(const FileDialog& dialog) {
  // Qt's dialog adds the default suffix to every typed name without a dot, so
  // that the open kind could never choose a file named so. There the suffix
  // is added only where the name alone is no file and the name with it is.
  class Box final : public QFileDialog {
   public:
    explicit Box(QWidget* parent) : QFileDialog(parent) {}
    QString openSuffix;

    void accept() override {
      if (acceptMode() == AcceptOpen) {
        setDefaultSuffix(QString());
        const QStringList typed = selectedFiles();
        const bool suffixHelps = !openSuffix.isEmpty() && typed.size() == 1 && !QFileInfo::exists(typed.front()) &&
                                 QFileInfo::exists(typed.front() + u'.' + openSuffix);
        setDefaultSuffix(suffixHelps ? openSuffix : QString());
      }
      QFileDialog::accept();
    }
  };
  Box box(&window_);
  const bool open = dialog.kind == FileDialogKind::Open;
  box.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // The open kind wants the file to exist; both want its folder to exist and
  // the save kind confirms overwriting, which are the dialog's own defaults.
  box.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // Qt's own dialog, not the desktop's: those confirm overwriting before Qt
  // adds the suffix, so "note" would replace an existing note.txt unasked.
  box.setOption(QFileDialog::DontUseNativeDialog);
  // Shows the descriptions alone, as the Windows dialog does.
  box.setOption(QFileDialog::HideNameFilterDetails);

  QStringList filters;
  QStringList descriptions;  // as the dialog shows them, with the details hidden
  for (const FilterEntry& entry : prepareFilter(dialog.filter)) {
    // Patterns of one entry are separated by ";" there and by spaces here.
    filters << fromUtf8(entry.description) + " (" + fromUtf8(entry.pattern).replace(u';', u' ') + ")";
    descriptions << fromUtf8(entry.description).simplified();
  }
  box.setNameFilters(filters);
  // By the exact string set above: with the details hidden, the dialog
  // compares the description alone.
  if (dialog.filterIndex < static_cast<std::size_t>(filters.size())) {
    box.selectNameFilter(filters[static_cast<qsizetype>(dialog.filterIndex)]);
  }
  if (!dialog.initialDirectory.empty()) box.setDirectory(fromUtf8(dialog.initialDirectory));
  QString suffix = fromUtf8(dialog.defaultSuffix);
  if (suffix.startsWith(u'.')) suffix.remove(0, 1);
  if (open) {
    box.openSuffix = suffix;
  } else {
    box.setDefaultSuffix(suffix);
  }
  // The last chosen file, with its folder, as the Windows dialog pre-fills it.
  if (!dialog.fileName.empty()) box.selectFile(fromUtf8(dialog.fileName));

  if (box.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = box.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  // With the details hidden, Qt 6.4 names the entry by its description alone.
  const QString selected = box.selectedNameFilter();
  qsizetype index = filters.indexOf(selected);
  if (index < 0) index = descriptions.indexOf(selected);
  return ChosenFile{chosen.front().toStdString(), static_cast<std::size_t>(std::max<qsizetype>(index, 0))};
}

void QtToolkit::showMessage(const std::string& message) {
  QMessageBox box(QMessageBox::Warning, fromUtf8(kWindowTitle), fromUtf8(message), QMessageBox::Ok, &window_);
  box.exec();
}

bool QtToolkit::confirm(const std::string& question) {
  QMessageBox box(QMessageBox::Question, fromUtf8(kWindowTitle), fromUtf8(question),
                  QMessageBox::Yes | QMessageBox::No, &window_);
  // Enter keeps the text.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void QtToolkit::openWebAddress(std::string_view address) {
  QDesktopServices::openUrl(QUrl(fromUtf8(address), QUrl::StrictMode));
}

}  // namespace txtseal::ui::qt
