#!/bin/sh
# The packages as a user gets them. Linux: makes the .deb, installs it on this
# machine (as root, through sudo unless root; it stays installed), checks the
# installed desktop entry, AppStream entry and icons with the desktop's own
# validators, asks glib which application opens a plain text file (never
# txtseal by default, and txtseal among those offered), and starts the
# installed program. Windows: makes the .zip and
# checks what it holds. Any failure makes the exit status non-zero.
#
#   scripts/package-test.sh [linux build dir] [windows build dir]
#
# The build dirs default to the presets' own, build/linux and build/windows.
# shellcheck disable=SC2317 # the helpers below run through check
set -eu
cd "$(dirname "$0")/.."

linux_dir=${1:-build/linux}
windows_dir=${2:-build/windows}
app_id=org.txtseal.TxtSeal
status=0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package-test: FAIL: $*" >&2; status=1; }
# check DESCRIPTION COMMAND...: runs the command, tells its outcome.
check() {
  what=$1
  shift
  if "$@"; then echo "package-test: ok: $what"; else fail "$what"; fi
}
# The one file a pattern in a folder names, or nothing.
only() {
  # shellcheck disable=SC2086
  set -- $1
  [ $# -eq 1 ] && [ -f "$1" ] && echo "$1"
}

# contains TEXT PART...: whether the text holds every part.
contains() {
  text=$1
  shift
  for part; do
    case "$text" in *"$part"*) ;; *) return 1 ;; esac
  done
}
# quotes FILE TEXT: whether the file holds the text, not empty, in quotation marks.
quotes() {
  # shellcheck disable=SC1111 # Chinese quotation marks, meant
  [ -n "$2" ] && grep -qF "“$2”" "$1"
}
# Whether a file has lines, each ended by CR LF (the last one too).
crlf_only() {
  cr=$(printf '\r')
  [ -s "$1" ] && [ "$(tail -c 1 "$1")" = "" ] && [ "$(grep -c -v "$cr\$" "$1")" -eq 0 ]
}

# not_default_for_text [alone]: whether gio names a default application for
# text/plain other than txtseal, or none (in the desktop of $desktop with
# "alone").
not_default_for_text() {
  ! "$@" env LC_ALL=C.UTF-8 gio mime text/plain | grep -i '^default application' | grep -qF "$app_id.desktop"
}
# Runs a command in the desktop of $desktop, where only the given XDG
# directories count, none of this machine's user's.
alone() {
  env HOME="$desktop/home" XDG_DATA_HOME="$desktop/home/data" XDG_CONFIG_HOME="$desktop/home/config" \
    XDG_DATA_DIRS="$desktop/data" XDG_CONFIG_DIRS="$desktop/config" XDG_CURRENT_DESKTOP= "$@"
}

# Whether a file is compressed as gzip -9n compresses: a sound gzip stream
# whose header holds no name (flags 0), no time, and the mark of the
# strongest compression (2).
gzip_9n() {
  gzip -t "$1" && test "$(od -An -tu1 -j3 -N6 "$1" | tr -s ' ')" = " 0 0 0 0 0 2"
}
# renders_clean PAGE PART...: whether man renders the page without a warning,
# holding each part.
renders_clean() {
  page=$1
  shift
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/man.txt" 2>"$work/man.log"
  [ ! -s "$work/man.log" ] || { cat "$work/man.log" >&2; return 1; }
  contains "$(cat "$work/man.txt")" "$@"
}
# entry_says LOCALE NAME PART...: whether the installed desktop entry, as glib
# reads it in the locale, has the name, and a comment holding each part.
entry_says() {
  locale=$1
  name=$2
  shift 2
  said=$(env LANGUAGE= LC_ALL="$locale" /usr/bin/python3 -c '
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
app = Gio.DesktopAppInfo.new(sys.argv[1])
print(app.get_name())
print(app.get_description())' "$app_id.desktop") || return 1
  [ "$(echo "$said" | head -n 1)" = "$name" ] && contains "$(echo "$said" | tail -n +2)" "$@"
}

# Starts the installed program on Qt's offscreen platform with the given
# arguments and tells whether it is still running two seconds later; then ends
# it. A program that stops on its own (a crash, a missing library or plugin)
# fails, and its output is shown.
stays_up() {
  QT_QPA_PLATFORM=offscreen timeout -k 5 60 /usr/bin/txtseal "$@" >"$work/run.log" 2>&1 &
  pid=$!
  sleep 2
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    { wait "$pid"; } 2>/dev/null || true
    return 0
  fi
  wait "$pid" || echo "exit status $?" >>"$work/run.log"
  cat "$work/run.log" >&2
  return 1
}

# --- Linux: the .deb ---------------------------------------------------------
if scripts/package.sh linux "$linux_dir" && deb=$(only "$linux_dir/txtseal_*.deb"); then
  field() { dpkg-deb -f "$deb" "$1"; }
  check "the .deb is package txtseal in section utils" \
    test "$(field Package) $(field Section)" = "txtseal utils"
  # Qt's and the C++ runtime's packages come only from dpkg-shlibdeps.
  depends=$(field Depends)
  check "the .deb depends on the libraries the program links" \
    contains "$depends" "libqt6widgets6 " "libstdc++6 " "libc6 " "qt6-qpa-plugins"
  dpkg-deb -x "$deb" "$work/deb"
  for f in copyright licenses/LGPL-2.1.txt licenses/LGPL-3.0.txt licenses/GPL-3.0.txt \
           licenses/libgcrypt.txt licenses/libgcrypt-LICENSES.txt licenses/libgpg-error.txt licenses/SOURCES.txt; do
    check "the .deb holds /usr/share/doc/txtseal/$f" test -s "$work/deb/usr/share/doc/txtseal/$f"
  done
  check "the .deb holds the web page, /usr/share/txtseal/txtseal.html, as built" \
    cmp -s "$work/deb/usr/share/txtseal/txtseal.html" build/web/txtseal.html
  check "the .deb holds the command line program's man pages, English and Chinese, compressed" \
    sh -c "gzip -t '$work/deb/usr/share/man/man1/txtseal-cli.1.gz' &&
           gzip -t '$work/deb/usr/share/man/zh_CN/man1/txtseal-cli.1.gz' && test -x '$work/deb/usr/bin/txtseal-cli'"
  for lang in zh_CN zh; do
    check "the .deb holds the command line program's Chinese messages for $lang" \
      test -s "$work/deb/usr/share/locale/$lang/LC_MESSAGES/txtseal-cli.mo"
  done
  # The window's man pages, English and Chinese, the changelog and a README,
  # as Debian keeps them: compressed with gzip -9n, a short README plain.
  for f in usr/share/man/man1/txtseal.1.gz usr/share/man/zh_CN/man1/txtseal.1.gz usr/share/doc/txtseal/changelog.gz; do
    check "the .deb holds /$f, compressed with gzip -9n" gzip_9n "$work/deb/$f"
  done
  check "the .deb holds /usr/share/doc/txtseal/README" test -s "$work/deb/usr/share/doc/txtseal/README"
  gzip -dc "$work/deb/usr/share/doc/txtseal/changelog.gz" >"$work/changelog" || true
  check "the changelog's latest entry is the .deb's version" \
    test "$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)" = "$(field Version)"
  # The package's own tree: its AppStream entry names a desktop entry that it ships.
  check "appstreamcli validate-tree on the .deb's files" appstreamcli validate-tree --no-net "$work/deb"

  if check "apt-get installs the .deb" \
       $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$(pwd)/$deb"; then
    check "desktop-file-validate on the installed desktop entry" \
      desktop-file-validate "/usr/share/applications/$app_id.desktop"
    check "appstreamcli validate on the installed AppStream entry" \
      appstreamcli validate --no-net --strict "/usr/share/metainfo/$app_id.metainfo.xml"
    for size in 16 22 24 32 48 64 128 256; do
      icon=/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
      check "the installed icon $icon is a $size x $size PNG" \
        sh -c "file -b '$icon' | grep -q '^PNG image data, $size x $size, 8-bit/color RGBA'"
    done
    check "the installed web page /usr/share/txtseal/txtseal.html is a page" \
      grep -q '<title>TXT文本加密</title>' /usr/share/txtseal/txtseal.html
    # Opening a plain text file: txtseal reads only its own two formats, so it
    # is never the desktop's default for text/plain, also where no other
    # program takes such files, and it is offered where the desktop lists
    # every application to open a file with.
    echo "package-test: gio mime text/plain on this machine:"
    LC_ALL=C.UTF-8 gio mime text/plain | sed 's/^/    /'
    check "gio mime text/plain names another default than txtseal on this machine" not_default_for_text
    # A desktop where the installed entry is the only application: the
    # entry's own directory cache made as the package's trigger makes it,
    # the system's MIME database, and no one's mimeapps.list.
    desktop="$work/desktop"
    mkdir -p "$desktop/data/applications" "$desktop/config" "$desktop/home/config" "$desktop/home/data"
    ln -s /usr/share/mime "$desktop/data/mime"
    cp "/usr/share/applications/$app_id.desktop" "$desktop/data/applications/"
    update-desktop-database "$desktop/data/applications"
    echo "package-test: gio mime text/plain with txtseal as the only application:"
    alone env LC_ALL=C.UTF-8 gio mime text/plain 2>&1 | sed 's/^/    /'
    check "gio mime text/plain names no default with txtseal as the only application" not_default_for_text alone
    check "txtseal is among all applications, shown, and takes a file to open" alone /usr/bin/python3 -c '
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
app = [a for a in Gio.AppInfo.get_all() if a.get_id() == sys.argv[1]]
sys.exit(0 if len(app) == 1 and app[0].should_show() and app[0].supports_files() else 1)' "$app_id.desktop"
    # The menu's name and comment as the desktop reads them in each Chinese
    # locale, in its script; the comment names the two formats as the save
    # dialog does and says that the default one does not encrypt.
    formats="文本文件（.txt） 强加密文本（age 格式）（.txt）"
    check "the desktop entry in English says that the default format protects nothing" \
      entry_says C.UTF-8 txtseal "only hides it and protects nothing"
    for locale in zh_CN zh_SG; do
      # shellcheck disable=SC2086
      check "the desktop entry in $locale is TXT文本加密, in Simplified Chinese" \
        entry_says $locale.UTF-8 TXT文本加密 "并不加密，谁都能读出" $formats
    done
    for locale in zh_TW zh_HK; do
      # shellcheck disable=SC2086
      check "the desktop entry in $locale is TXT文本加密, in Traditional Chinese" \
        entry_says $locale.UTF-8 TXT文本加密 "並不加密，誰都能讀出" $formats
    done
    check "man finds the window's man page, and the Chinese one for zh_CN" \
      test "$(man -w txtseal) $(man -L zh_CN -w txtseal)" = \
           "/usr/share/man/man1/txtseal.1.gz /usr/share/man/zh_CN/man1/txtseal.1.gz"
    check "the window's English man page renders without a warning" \
      renders_clean /usr/share/man/man1/txtseal.1.gz "OPENING A FILE" "这是强加密文件，请先输入密码。"
    check "the window's Chinese man page renders without a warning" \
      renders_clean /usr/share/man/zh_CN/man1/txtseal.1.gz "打开文件" "这是强加密文件，请先输入密码。"
    check "every library of /usr/bin/txtseal is found" sh -c "! ldd /usr/bin/txtseal | grep 'not found'"
    # In the locale the tests compiled into the build tree.
    check "the installed /usr/bin/txtseal-cli speaks Chinese in a Chinese locale" \
      sh -c "LANGUAGE= LOCPATH='$(pwd)/$linux_dir/locale' LC_ALL=zh_CN.UTF-8 /usr/bin/txtseal-cli --help |
             grep -q '^用法：txtseal-cli'"
    check "the installed /usr/bin/txtseal starts and stays up" stays_up
    # A file named on the command line, as the desktop entry's "Exec=txtseal
    # %f" names it: "abc" sealed with the default key.
    printf 'D3D0D130E959E48' >"$work/密封 文件.txt"
    check "the installed /usr/bin/txtseal starts and stays up with a file to open" stays_up "$work/密封 文件.txt"
    # What it shows, watched from outside on a virtual X screen: its window
    # alone for a file that opens, a message over it for one whose key does
    # not fit, two files or an unknown option; files dropped on it likewise.
    # The text a file shows is checked in process by the window tests.
    drop_helper=""
    if cc -std=c11 -D_DEFAULT_SOURCE -O2 -o "$work/xdnd_drop" tests/e2e/xdnd_drop.c -lX11 2>/dev/null; then
      drop_helper="$work/xdnd_drop"
    fi
    check "the installed /usr/bin/txtseal opens a file named on its command line or dropped on it" \
      env LANG=C.UTF-8 QT_QPA_PLATFORMTHEME= tests/qt/started_with_file.sh /usr/bin/txtseal ${drop_helper:+"$drop_helper"}
  fi
else
  fail "making the .deb"
fi

# --- Windows: the .zip -------------------------------------------------------
if scripts/package.sh windows "$windows_dir" && zip=$(only "$windows_dir/txtseal-*-windows-x64.zip"); then
  top=$(basename "$zip" .zip)
  LC_ALL=C.UTF-8 unzip -Z1 "$zip" >"$work/zip.list"
  for f in txtseal.exe txtseal-cli.exe txtseal.html 使用说明.txt LICENSE.txt licenses/README.txt licenses/SOURCES.txt licenses/LGPL-2.1.txt \
           licenses/GPL-3.0.txt licenses/libgcrypt.txt licenses/libgcrypt-LICENSES.txt licenses/libgpg-error.txt \
           licenses/mingw-w64.txt licenses/gcc-runtime.txt; do
    check "the .zip holds $top/$f" grep -qxF "$top/$f" "$work/zip.list"
  done
  LC_ALL=C.UTF-8 unzip -q -d "$work/zip" "$zip"
  check "txtseal.html in the .zip is the web page as built" cmp -s "$work/zip/$top/txtseal.html" build/web/txtseal.html
  check "txtseal.exe in the .zip is a Windows x86-64 GUI program" \
    sh -c "file -b '$work/zip/$top/txtseal.exe' | grep -q '^PE32+ executable (GUI) x86-64'"
  # Notepad on a Chinese Windows reads a text without a byte order mark as
  # code page 936, and Windows' own unpacking reads a name not marked as UTF-8
  # in that code page too.
  guide="$work/zip/$top/使用说明.txt"
  check "使用说明.txt starts with the UTF-8 byte order mark" \
    test "$(head -c 3 "$guide" | od -An -tx1 | tr -d ' ')" = "efbbbf"
  check "使用说明.txt has CR LF line ends only" crlf_only "$guide"
  # The guide tells of both programs and the oldest Windows they run on, and
  # quotes what a file opened before its password is typed says, word for
  # word as the program says it.
  guide_text=$(cat "$guide")
  check "使用说明.txt points to txtseal-cli.exe --help" contains "$guide_text" "txtseal-cli.exe --help"
  check "使用说明.txt names Windows 7 SP1 (64 位)" contains "$guide_text" "Windows 7 SP1 或更高版本（64 位）"
  for message in kStrongFileNeedsPassword kKeyDoesNotFit; do
    said=$(sed -n "s/.* $message = \"\(.*\)\";\$/\1/p" ui/messages.h)
    check "使用说明.txt quotes $message as the program says it" quotes "$guide" "$said"
  done
  check "the .zip marks 使用说明.txt's name as UTF-8" python3 -c '
import sys, zipfile
names = [i for i in zipfile.ZipFile(sys.argv[1]).infolist() if i.filename.endswith("/使用说明.txt")]
sys.exit(0 if names and all(i.flag_bits & 0x800 for i in names) else 1)' "$zip"
else
  fail "making the .zip"
fi

[ $status -eq 0 ] && echo "package-test: all passed" || echo "package-test: FAILED" >&2
exit $status
