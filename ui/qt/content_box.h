// The window's content box.
#pragma once

#include <QMimeData>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstddef>
#include <limits>

namespace txtseal::ui::qt {

// A text dropped or pasted into it goes in as far as the box takes it, as an
// edit box with a maximum length takes it.
class ContentBox final : public QPlainTextEdit {
 public:
  ContentBox(QWidget* parent, std::size_t limit)
      : QPlainTextEdit(parent),
        limit_(static_cast<qsizetype>(std::min<std::size_t>(limit, std::numeric_limits<qsizetype>::max()))) {}

 protected:
  void insertFromMimeData(const QMimeData* source) override;

 private:
  qsizetype limit_;
};

}  // namespace txtseal::ui::qt
