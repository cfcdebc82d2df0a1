#include "accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "credit_link.h"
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
// it answers for the credit link alone.
QAccessibleInterface* accessibleCreditLink(const QString&, QObject* object) {
  auto* link = dynamic_cast<CreditLink*>(object);
  return link ? new AccessibleCreditLink(*link) : nullptr;
}

}  // namespace

void installAccessibility() { QAccessible::installFactory(accessibleCreditLink); }

}  // namespace txtseal::ui::qt
