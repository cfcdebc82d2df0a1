// What the page's worker asks of the core, for now: a whole file opened and a
// whole text sealed or encrypted, each a call that answers with a result the
// worker reads and frees. Texts and passwords come and go as UTF-8; files as
// their bytes. The messages are the windows' own.
//
// A stand-in until the page runs the windows' command steps: the rules here
// are those the windows follow for one whole file.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "age/age.h"
#include "format/format.h"
#include "messages.h"
#include "sealed/seal.h"
#include "text/code_page_936.h"
#include "text/utf8.h"

namespace {

using namespace txtseal;
namespace messages = txtseal::ui::messages;

// The formats as the page names them to its flow.
enum class PageFormat : int { Sealed = 0, Strong = 1 };

struct Result {
  bool ok = false;
  PageFormat format = PageFormat::Sealed;
  std::string message;  // why it failed, or what to tell beside a text shown
  std::string data;     // the file, or the text as UTF-8
};

Result failure(std::string_view message) { return {false, PageFormat::Sealed, std::string(message), {}}; }

std::string_view messageFor(age::Status status) {
  switch (status) {
    case age::Status::WrongPassphrase: return messages::kKeyDoesNotFit;
    case age::Status::NotForPassphrase: return messages::kStrongFileNotForPassword;
    case age::Status::WorkFactorTooHigh: return messages::kStrongWorkFactorTooHigh;
    case age::Status::OutOfMemory: return messages::kOutOfMemory;
    case age::Status::CryptoFailure: return messages::kCryptoFailed;
    default: return messages::kStrongFileDamaged;
  }
}

ByteView viewOf(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }
std::string_view charsOf(ByteView b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// The sealed key for a password typed: code page 936, or the default key for none.
std::optional<Text> keyOf(std::string_view password, std::string& message) {
  std::optional<Text> bytes = codepage::fromUtf8(password);
  if (!bytes) {
    message = messages::kPasswordNotRepresentable;
    return std::nullopt;
  }
  return keyFor(std::move(*bytes));
}

Result openSealed(ByteView file, std::string_view password) {
  std::string message;
  const std::optional<Text> key = keyOf(password, message);
  if (!key) return failure(message);
  if (!checkCodeFor(*key)) return failure(messages::kCheckCodeUnavailable);
  // The text is the file's bytes up to the first zero byte.
  const std::optional<Text> plain = tryUnsealText(Text(charsOf(file)), *key);
  if (!plain) return failure(messages::kKeyDoesNotFit);
  bool exact = true;
  Result result{true, PageFormat::Sealed, {}, codepage::toUtf8(plain->view(), &exact)};
  if (!exact) result.message = messages::kBytesNotShown;
  return result;
}

Result openStrong(ByteView file, std::string_view passphrase) {
  if (passphrase.empty()) return failure(messages::kStrongFileNeedsPassword);
  age::Decrypted decrypted = age::decrypt(file, viewOf(passphrase));
  if (decrypted.status != age::Status::Ok) return failure(messageFor(decrypted.status));
  const std::string_view plain = charsOf(decrypted.plain);
  if (isValidUtf8(decrypted.plain)) return {true, PageFormat::Strong, {}, std::string(plain)};
  // Made by another tool from a text in code page 936, perhaps; a zero byte
  // would end a text there, so such a text is not shown either.
  bool exact = true;
  std::string utf8 = codepage::toUtf8(plain, &exact);
  if (plain.find('\0') != std::string_view::npos || !exact) return failure(messages::kStrongTextNotShowable);
  return {true, PageFormat::Strong, {}, std::move(utf8)};
}

Result open(ByteView file, std::string_view password) {
  return isAge(detectFormat(file)) ? openStrong(file, password) : openSealed(file, password);
}

Result seal(std::string_view text, std::string_view password) {
  std::string message;
  const std::optional<Text> key = keyOf(password, message);
  if (!key) return failure(message);
  const std::optional<Text> plain = codepage::fromUtf8(text);
  if (!plain) {
    return failure(std::string(messages::kTextNotRepresentable) + "\n" + std::string(messages::kStrongKeepsAnyCharacter));
  }
  if (!checkCodeFor(*key)) {
    return failure(std::string(messages::kCheckCodeUnavailable) + "\n" + std::string(messages::kNotSaved));
  }
  return {true, PageFormat::Sealed, {}, sealText(*plain, *key).str()};
}

Result encrypt(std::string_view text, std::string_view passphrase) {
  // The built-in key protects nothing, so it is never used here.
  if (passphrase.empty()) return failure(messages::kStrongNeedsPassword);
  age::Encrypted encrypted = age::encrypt(viewOf(text), viewOf(passphrase));
  if (encrypted.status != age::Status::Ok) {
    return failure(std::string(messageFor(encrypted.status)) + "\n" + std::string(messages::kNotSaved));
  }
  return {true, PageFormat::Strong, {}, std::string(charsOf(encrypted.file))};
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

std::string_view in(const char* data, std::size_t size) { return {data, size}; }

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE Result* txtseal_open(const std::uint8_t* file, std::size_t size, const char* password,
                                          std::size_t passwordSize) {
  return answer([&] { return open({file, size}, in(password, passwordSize)); });
}

EMSCRIPTEN_KEEPALIVE Result* txtseal_seal(const char* text, std::size_t size, const char* password,
                                          std::size_t passwordSize) {
  return answer([&] { return seal(in(text, size), in(password, passwordSize)); });
}

EMSCRIPTEN_KEEPALIVE Result* txtseal_encrypt(const char* text, std::size_t size, const char* passphrase,
                                             std::size_t passphraseSize) {
  return answer([&] { return encrypt(in(text, size), in(passphrase, passphraseSize)); });
}

// A result's parts; a null result is memory that ran out.
EMSCRIPTEN_KEEPALIVE int txtseal_result_ok(const Result* r) { return r != nullptr && r->ok; }
EMSCRIPTEN_KEEPALIVE int txtseal_result_format(const Result* r) { return r ? static_cast<int>(r->format) : 0; }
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
