// What the page's worker asks of the core: Import's and Save's steps, the
// very ones the windows take (import.h, save.h), each a call that answers
// with a result the worker reads and frees. Texts and passwords come and go
// as UTF-8, with whether the page's string was well-formed; the file to
// import is read a piece at a time through the worker, the file saved comes
// back whole.
//
// What is the page's own is its text area, which holds every line break as
// LF: a file's breaks are made LF for it and written back as the file had
// them.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "import.h"
#include "messages.h"
#include "page_box.h"
#include "save.h"
#include "text/code_page_936.h"
#include "text/utf8.h"

namespace {

using namespace txtseal;
using ui::FileFormat;
namespace messages = txtseal::ui::messages;

// The file the worker was given, read through it (worker.js).
EM_JS(double, pageFileSize, (), { return Module.txtsealFile.size; });
// The count read, or -1 with the failure kept for pageFileFailure.
EM_JS(int, pageFileRead, (double offset, std::uint8_t* into, std::size_t size), {
  try {
    into >>>= 0;
    const bytes = Module.txtsealFile.read(offset, size >>> 0);
    HEAPU8.set(bytes, into);
    return bytes.length;
  } catch (e) {
    Module.txtsealFileFailure = e && e.message ? String(e.message) : String(e);
    return -1;
  }
});
// The last failure's words as UTF-8: their size, copied into `into` when given.
EM_JS(std::size_t, pageFileFailure, (char* into), {
  const bytes = new TextEncoder().encode(Module.txtsealFileFailure || "");
  if (into) HEAPU8.set(bytes, into >>> 0);
  return bytes.length;
});

class PageFile final : public ui::FileReader {
 public:
  PageFile() : size_(static_cast<std::int64_t>(pageFileSize())) {}
  [[nodiscard]] std::int64_t size() const override { return size_; }
  std::optional<std::size_t> readAt(std::int64_t offset, std::span<std::uint8_t> into, std::string& reason) override {
    const int got = pageFileRead(static_cast<double>(offset), into.data(), into.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    reason.assign(pageFileFailure(nullptr), '\0');
    pageFileFailure(reason.data());
    return std::nullopt;
  }

 private:
  std::int64_t size_;
};

// How a text's line breaks are written in its file, in the order the page
// names them.
enum class LineBreaks : int { CrLf = 0, Lf = 1, Cr = 2 };

struct BoxText {
  std::string text;  // every break made LF
  LineBreaks breaks = LineBreaks::CrLf;
  bool mixed = false;  // the file had breaks of more than one kind
};

// A file's text for the text area: its breaks, CR LF, LF or CR, made LF; the
// kind they were, when they were all one, written back by Save.
BoxText forBox(std::string_view text) {
  BoxText box;
  box.text.reserve(text.size());
  bool seen[3] = {};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      const bool pair = i + 1 < text.size() && text[i + 1] == '\n';
      seen[static_cast<int>(pair ? LineBreaks::CrLf : LineBreaks::Cr)] = true;
      if (pair) ++i;
      box.text += '\n';
    } else {
      if (text[i] == '\n') seen[static_cast<int>(LineBreaks::Lf)] = true;
      box.text += text[i];
    }
  }
  const int kinds = seen[0] + seen[1] + seen[2];
  box.mixed = kinds > 1;
  if (kinds == 1) box.breaks = seen[1] ? LineBreaks::Lf : seen[2] ? LineBreaks::Cr : LineBreaks::CrLf;
  return box;
}

// The text area's text for a file: each break, however the page's string
// holds it, written the way given.
std::string forFile(std::string_view text, LineBreaks breaks) {
  const std::string_view lineBreak = breaks == LineBreaks::Lf ? "\n" : breaks == LineBreaks::Cr ? "\r" : "\r\n";
  std::string file;
  file.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      file += lineBreak;
    } else {
      file += text[i];
    }
  }
  return file;
}

struct Result {
  bool ok = false;
  FileFormat format = FileFormat::Sealed;
  LineBreaks breaks = LineBreaks::CrLf;
  std::string message;  // why it failed, or what to tell beside a text shown
  std::string data;     // the file, or the text as UTF-8
};

Result failure(std::string message) {
  Result result;
  result.message = std::move(message);
  return result;
}

// The password box's text both ways a file may need it; a string that was not
// well-formed is neither.
ui::Passwords passwordsOf(std::string_view password, bool wellFormed) {
  if (!wellFormed) return {};
  return {codepage::fromUtf8(password), std::string(password)};
}

Result importFile(const std::string& name, std::string_view password, bool passwordWellFormed, std::size_t limit) {
  PageFile file;
  const ui::ContentBox box{limit,
                           [](const Text& text) {
                             const std::string utf8 = codepage::toUtf8(text.view());
                             return utf16Length({reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()});
                           },
                           [](const Text& text) {
                             bool exact = true;
                             (void)codepage::toUtf8(text.view(), &exact);
                             return exact;
                           }};
  ui::Imported imported = ui::importFile(file, name, passwordsOf(password, passwordWellFormed), box);
  if (!imported.ok) return failure(std::move(imported.message));
  bool exact = true;
  const std::string utf8 = imported.utf8 ? std::move(imported.text) : codepage::toUtf8(imported.text, &exact);
  BoxText shown = forBox(utf8);
  Result result;
  result.ok = true;
  result.format = imported.format;
  result.breaks = shown.breaks;
  result.data = std::move(shown.text);
  if (!exact) result.message = messages::kBytesNotShown;
  if (shown.mixed) result.message += (result.message.empty() ? "" : "\n") + std::string(messages::kLineBreaksUnified);
  return result;
}

Result saveFile(FileFormat format, std::string_view text, bool textWellFormed, LineBreaks breaks,
                std::string_view password, bool passwordWellFormed) {
  ui::SaveInput input{format, passwordsOf(password, passwordWellFormed), std::nullopt, std::nullopt};
  if (textWellFormed) {
    std::string file = forFile(text, breaks);
    if (format == FileFormat::Strong) {
      input.utf8 = std::move(file);
    } else {
      input.codePage = codepage::fromUtf8(file);
    }
  }
  ui::SavedFile saved = ui::makeSavedFile(input);
  if (!saved.ok) return failure(std::move(saved.message));
  Result result;
  result.ok = true;
  result.format = format;
  result.breaks = breaks;
  result.data.assign(reinterpret_cast<const char*>(saved.bytes.data()), saved.bytes.size());
  return result;
}

// Running out of memory is told as the windows tell it: by no result, which
// the accessors below read as that failure.
template <typename Step>
Result* answer(Step step) {
  try {
    return new Result(step());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::string_view utf8(const char* data, std::size_t size) { return {data, size}; }

}  // namespace

extern "C" {

// Import of the worker's file (Module.txtsealFile) by its name; limit is the
// most its text area takes.
EMSCRIPTEN_KEEPALIVE Result* txtseal_import(const char* name, std::size_t nameSize, const char* password,
                                            std::size_t passwordSize, int passwordWellFormed, std::size_t limit) {
  return answer([&] {
    return importFile(std::string(name, nameSize), utf8(password, passwordSize), passwordWellFormed != 0, limit);
  });
}

// Save of the text area's text in a format (0 sealed, 1 strong), its line
// breaks written as lineBreaks says (0 CR LF, 1 LF, 2 CR).
EMSCRIPTEN_KEEPALIVE Result* txtseal_save(int format, const char* text, std::size_t textSize, int textWellFormed,
                                          int lineBreaks, const char* password, std::size_t passwordSize,
                                          int passwordWellFormed) {
  return answer([&] {
    return saveFile(format == 1 ? FileFormat::Strong : FileFormat::Sealed, utf8(text, textSize),
                    textWellFormed != 0, lineBreaks == 1 ? LineBreaks::Lf : lineBreaks == 2 ? LineBreaks::Cr : LineBreaks::CrLf,
                    utf8(password, passwordSize), passwordWellFormed != 0);
  });
}

// A result's parts; a null result is memory that ran out.
EMSCRIPTEN_KEEPALIVE int txtseal_result_ok(const Result* r) { return r != nullptr && r->ok; }
EMSCRIPTEN_KEEPALIVE int txtseal_result_format(const Result* r) { return r ? static_cast<int>(r->format) : 0; }
EMSCRIPTEN_KEEPALIVE int txtseal_result_line_breaks(const Result* r) { return r ? static_cast<int>(r->breaks) : 0; }
EMSCRIPTEN_KEEPALIVE const char* txtseal_result_message(const Result* r) {
  return r ? r->message.data() : messages::kOutOfMemory.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t txtseal_result_message_size(const Result* r) {
  return r ? r->message.size() : messages::kOutOfMemory.size();
}
EMSCRIPTEN_KEEPALIVE const char* txtseal_result_data(const Result* r) { return r ? r->data.data() : nullptr; }
EMSCRIPTEN_KEEPALIVE std::size_t txtseal_result_data_size(const Result* r) { return r ? r->data.size() : 0; }
EMSCRIPTEN_KEEPALIVE void txtseal_result_free(Result* r) { delete r; }

}  // extern "C"
