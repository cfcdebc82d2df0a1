// How the content box wraps its lines: at word boundaries, as an edit box
// does, unless the text holds a run without a break opportunity too long for
// Qt's word wrapping to lay out in reasonable time; then anywhere.
#pragma once

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace txtseal::ui::qt {

// The content box's layout: Qt's own, which before it lays out a change of
// the text chooses the wrap mode that fits the text now. A new mode set from
// outside would lay the text out at once and again for the change; here it
// is laid out once.
class WrapChoosingLayout final : public QPlainTextDocumentLayout {
 public:
  WrapChoosingLayout(QTextDocument& document, QPlainTextEdit& box) : QPlainTextDocumentLayout(&document), box_(box) {}

 protected:
  void documentChanged(int from, int removed, int added) override;

 private:
  QPlainTextEdit& box_;
  bool switching_ = false;
};

}  // namespace txtseal::ui::qt
