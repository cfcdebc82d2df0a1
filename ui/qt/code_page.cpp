#include "code_page.h"

#include "text/code_page_936.h"

namespace txtseal::ui::qt {

namespace {

constexpr char16_t kLoneCr = 0x0085;  // next line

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

QString boxFromLines(const QString& text) {
  // One pass into a buffer of the input's size: a pair becomes one mark.
  QString raw(text.size(), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(raw.data());
  const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
  const char16_t* const end = in + text.size();
  for (; in != end; ++in) {
    if (*in == u'\r' && in + 1 != end && in[1] == u'\n') {
      *out++ = QChar::ParagraphSeparator;
      ++in;
    } else if (*in == u'\n') {
      *out++ = QChar::LineSeparator;
    } else if (*in == u'\r') {
      *out++ = kLoneCr;
    } else {
      *out++ = *in;
    }
  }
  raw.truncate(out - reinterpret_cast<const char16_t*>(raw.constData()));
  return raw;
}

QString linesFromBox(const QString& raw) {
  QString text(raw.size() + raw.count(QChar::ParagraphSeparator), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  for (const QChar c : raw) {
    switch (c.unicode()) {
      case QChar::ParagraphSeparator:
        *out++ = u'\r';
        *out++ = u'\n';
        break;
      case QChar::LineSeparator:
        *out++ = u'\n';
        break;
      case kLoneCr:
        *out++ = u'\r';
        break;
      default:
        *out++ = c.unicode();
    }
  }
  return text;
}

}  // namespace txtseal::ui::qt
