// The credit link of the window: a label that acts on the press of its left
// button.
#pragma once

#include <QLabel>
#include <QMouseEvent>
#include <functional>
#include <utility>

namespace txtseal::ui::qt {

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

}  // namespace txtseal::ui::qt
