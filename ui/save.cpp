/*
 * Decides whether the text and password can be saved in the chosen format and builds the file's
 * bytes. The strong format encrypts the UTF-8 text with age under the UTF-8 password; the other
 * format seals the code-page text with a key made from the code-page password. makeSavedFile calls
 * saveRefusal first, so the values it dereferences are known to be present.
 */
#include "save.h"

#include "age/age.h"
#include "messages.h"
#include "sealed/seal.h"

namespace txtseal::ui {

namespace {

ByteView viewOf(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

std::string withNotSaved(std::string_view reason) { return std::string(reason) + "\n" + std::string(messages::kNotSaved); }

}  // namespace

// Gives the message to show, or nothing when the save may go ahead; a password problem is reported
// before a text problem.
std::optional<std::string> saveRefusal(const SaveInput& input) {
  if (input.format == FileFormat::Strong) {
    // The built-in key protects nothing, so it is never used here.
    if (!input.passwords.utf8) return std::string(messages::kPasswordNotUnicode);
    if (input.passwords.utf8->empty()) return std::string(messages::kStrongNeedsPassword);
    if (!input.utf8) return std::string(messages::kTextNotUnicode);
    return std::nullopt;
  }
  if (!input.passwords.codePage) return std::string(messages::kPasswordNotRepresentable);
  if (!input.codePage) {
    // Points the user to the strong format, which takes text the code page cannot hold.
    return std::string(messages::kTextNotRepresentable) + "\n" + std::string(messages::kStrongKeepsAnyCharacter);
  }
  if (!checkCodeFor(keyFor(*input.passwords.codePage))) return withNotSaved(messages::kCheckCodeUnavailable);
  return std::nullopt;
}

SavedFile makeSavedFile(const SaveInput& input) {
  // A refusal yields a failed result with no bytes and the message.
  if (const std::optional<std::string> refused = saveRefusal(input)) return {false, {}, *refused};
  if (input.format == FileFormat::Strong) {
    age::Encrypted encrypted = age::encrypt(viewOf(*input.utf8), viewOf(*input.passwords.utf8));
    if (encrypted.status != age::Status::Ok) return {false, {}, withNotSaved(messageFor(encrypted.status))};
    return {true, std::move(encrypted.file), {}};
  }
  return {true, textToBytes(sealText(*input.codePage, keyFor(*input.passwords.codePage))), {}};
}

}  // namespace txtseal::ui
