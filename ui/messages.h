// What the program tells the user, UTF-8.
#pragma once

#include <string_view>

namespace txtseal::ui::messages {

inline constexpr std::string_view kKeyDoesNotFit = "密码不正确，或文件不是有效的加密文本。";
// A file whose end is not a check code's and that is no encrypted file:
// no password can import it.
inline constexpr std::string_view kNeitherFormat =
    "该文件不是本程序保存的文本：既不是加密文本，也不是强加密文本，任何密码都无法导入。";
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
// A text longer than the window's content box takes. {length} and {limit}
// stand for counts of characters; {length} is led by kTextTooLongAtLeast
// where only a least count is known.
inline constexpr std::string_view kTextTooLong =
    "文本长度：{length} 个字符，超出了本窗口能显示的上限（{limit} 个字符），未导入。"
    "这样的文件请用命令行程序 txtseal-cli 处理。";
inline constexpr std::string_view kTextTooLongAtLeast = "至少 ";
inline constexpr std::string_view kBytesNotShown =
    "文件中有些字节不是有效的 GBK 字符，已显示为“�”。含有这些字符的文本无法再次保存。";
// The encrypted format.
inline constexpr std::string_view kStrongNeedsPassword = "强加密需要密码。";
inline constexpr std::string_view kStrongFileNeedsPassword = "这是强加密文件，请先输入密码。";
inline constexpr std::string_view kStrongFileDamaged = "文件已损坏或被改动，无法解密。";
inline constexpr std::string_view kStrongFileNotForPassword = "此文件是用公钥加密的，不能用密码解开。";
inline constexpr std::string_view kStrongWorkFactorTooHigh = "文件要求的密钥计算量过大（工作因子大于 22），未打开。";
inline constexpr std::string_view kStrongTextNotShowable = "解密后的文本既不是 UTF-8 也不是 GBK 文本，无法显示。";
inline constexpr std::string_view kStrongKeepsAnyCharacter = "“强加密文本”格式能保存任何字符，可在保存对话框的类型中选择它。";
inline constexpr std::string_view kCryptoFailed = "加密库出错，操作未完成。";
inline constexpr std::string_view kPasswordNotUnicode = "密码中含有无效的 Unicode 字符。";
inline constexpr std::string_view kTextNotUnicode = "文本中含有无效的 Unicode 字符，未保存。";
// The web page's text area holds every line break as LF: a text whose
// breaks are all one kind is written back with that kind, a mixed one not.
inline constexpr std::string_view kLineBreaksUnified =
    "文本中混用了不同的换行符（CR LF、LF、CR），在本页面中保存时都会写成 CR LF。";
// Opening a file from the command line or by dropping it on the window.
inline constexpr std::string_view kOneFileAtATime = "一次只能打开一个文件。";
inline constexpr std::string_view kUnknownOption = "无法识别的命令行参数：";
inline constexpr std::string_view kConfirmClose = "文本尚未保存，确定要退出吗？";
inline constexpr std::string_view kConfirmReplace = "文本尚未保存，导入的文件会替换它。确定要导入吗？";
// What screen readers announce: the content box's name, which it shows
// nowhere, and the credit link's action.
inline constexpr std::string_view kContentBoxName = "文本内容";
inline constexpr std::string_view kLinkDefaultAction = "跳转";

}  // namespace txtseal::ui::messages
