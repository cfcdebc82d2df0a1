#include "accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "credit_link.h"
#include "main_window.h"
#include "messages.h"
#include "qt_text.h"

namespace txtseal::ui::qt {

namespace {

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
// it answers for the main window and the credit link alone. Qt presents a
// plain top-level widget as a client area (a filler to AT-SPI), where a
// screen reader looks for the application's frame: as a window it is one,
// named by its title.
QAccessibleInterface* accessibleWindowParts(const QString&, QObject* object) {
  if (auto* window = dynamic_cast<MainWindow*>(object)) return new QAccessibleWidget(window, QAccessible::Window);
  if (auto* link = dynamic_cast<CreditLink*>(object)) return new AccessibleCreditLink(*link);
  return nullptr;
}

}  // namespace

void installAccessibility() { QAccessible::installFactory(accessibleWindowParts); }

}  // namespace txtseal::ui::qt
