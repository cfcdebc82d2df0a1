// What the program tells the user, UTF-8.
#pragma once

#include <string_view>

namespace txtseal::ui::messages {

inline constexpr std::string_view kKeyDoesNotFit = "密码不正确，或文件不是有效的加密文本。";
inline constexpr std::string_view kCannotRead = "无法读取文件：";
inline constexpr std::string_view kFileTooLarge = "文件大于 2 GiB。";
inline constexpr std::string_view kNotAFile = "不是普通文件。";
// Replacing a file with several hard links would part it from the others.
inline constexpr std::string_view kHardLinked = "该文件有多个硬链接，替换它会断开链接。请另存为新文件。";
inline constexpr std::string_view kLinkToNothing = "该链接指向的文件不存在。请另存为新文件。";
// Only root may give a file to another user, so a replacement would take it over.
inline constexpr std::string_view kOwnedByOther = "该文件属于其他用户，替换它会改变它的所有者。请另存为新文件。";
inline constexpr std::string_view kCannotSave = "无法保存文件：";
inline constexpr std::string_view kNotSaved = "文本未保存。";
inline constexpr std::string_view kTextNotRepresentable = "文本中含有当前系统编码无法保存的字符，未保存。";
inline constexpr std::string_view kPasswordNotRepresentable = "密码中含有当前系统编码无法表示的字符。";
// The platform's MD5 is not available (a system restricted to other digests).
inline constexpr std::string_view kCheckCodeUnavailable = "无法计算密码的校验码：系统不提供 MD5 摘要。";
inline constexpr std::string_view kOutOfMemory = "内存不足，无法完成操作。";
inline constexpr std::string_view kBytesNotShown =
    "文件中有些字节不是有效的 GBK 字符，已显示为“�”。含有这些字符的文本无法再次保存。";
inline constexpr std::string_view kConfirmClose = "文本尚未保存，确定要退出吗？";

}  // namespace txtseal::ui::messages
