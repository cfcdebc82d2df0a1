#include "code_page.h"

#include "text/code_page_936.h"

namespace txtseal::ui::qt {

namespace {

// A lone surrogate is no character; Qt would write it to UTF-8 as something
// that is one.
bool hasLoneSurrogate(const QString& text) {
  const QChar* c = text.constData();
  const QChar* const end = c + text.size();
  for (; c != end; ++c) {
    if (c->isHighSurrogate() && c + 1 != end && (c + 1)->isLowSurrogate()) {
      ++c;
    } else if (c->isSurrogate()) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<Text> toCodePage(const QString& text) {
  if (hasLoneSurrogate(text)) return std::nullopt;
  const QByteArray utf8 = text.toUtf8();
  return codepage::fromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString fromCodePage(const Text& text, bool* exact) {
  const std::string utf8 = codepage::toUtf8(text.view(), exact);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace txtseal::ui::qt
