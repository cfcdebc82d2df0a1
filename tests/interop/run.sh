#!/bin/bash
# Files pass between the Linux and the Windows program, and between each
# program and the age command.
#
#   run.sh LINUX_PEER E2E_TESTS_EXE [STEP...]     under scripts/wine-env.sh run
#
# The steps, all of them by default:
#
#   sealed       A file sealed by the Linux program imports in the Windows
#                program, and one sealed by the Windows program imports in the
#                Linux program. The Windows side (e2e_tests' InteropTest) also
#                compares both files byte for byte with the sealed format; this
#                side compares the text the Linux program shows.
#   age-windows  Files that the age command encrypted with a passphrase,
#                armored and binary, import in the Windows program with their
#                text (e2e_tests' StrongInteropTest), and the same texts saved
#                there as the encrypted type decrypt with the age command to
#                their exact bytes.
#   age-linux    The same between the age command and the Linux program's
#                window: its files import with their text, and each text
#                entered there and saved as the encrypted type decrypts with
#                the age command to its exact bytes. Needs no Windows program
#                (E2E_TESTS_EXE may be "-").
set -eu
peer=$1
e2e=$2
shift 2
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(sealed age-windows age-linux)
here=$(cd "$(dirname "$0")" && pwd)
age_pty=$here/../core/age_pty.py

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() {
  echo "interop: $*" >&2
  exit 1
}

step_sealed() {
  [ -x "$peer" ] || fail "$peer is missing; build the linux preset first (scripts/test.sh does)"
  export TXTSEAL_INTEROP_DIR=$dir TXTSEAL_INTEROP_SAMPLE=$here/sample.txt

  echo "Linux saves with a password"
  QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME= "$peer" save "$dir/from-linux.txt" "互通密码" "$here/sample.txt"

  echo "Windows imports it, then saves with the default key"
  wine "$e2e" --gtest_brief=1 --gtest_filter='InteropTest.*'

  echo "Linux imports the Windows file"
  QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME= "$peer" import "$dir/from-windows.txt" "" "$dir/imported.txt"
  # The sample breaks its lines with LF, the box with CR LF.
  tr -d '\r' <"$dir/imported.txt" >"$dir/imported-lf.txt"
  if ! cmp "$here/sample.txt" "$dir/imported-lf.txt"; then
    echo "interop: the Linux program shows another text than the Windows program saved:" >&2
    cat "$dir/imported.txt" >&2
    exit 1
  fi
  echo "interop: sealed files both ways, byte for byte"
}

# The encrypted format's cases (age_cases.py), each encrypted by the age
# command into an armored and a binary file, made once for every step.
age_dir=$dir/age
age_cases="empty 64KiB 64KiB+1 3MiB chinese"
age_passphrase="互通密码 age"  # as StrongInteropTest types it

make_age_cases() {
  [ -d "$age_dir" ] && return 0
  command -v age >/dev/null || fail "the age command is missing: apt-get install age"
  mkdir "$age_dir"
  python3 "$here/age_cases.py" "$age_dir" $age_cases
  local c
  for c in $age_cases; do
    python3 "$age_pty" encrypt "$age_passphrase" "$age_dir/$c.plain" "$age_dir/$c-armored.txt" --armor 2>/dev/null ||
      fail "age -p -a failed on $c"
    python3 "$age_pty" encrypt "$age_passphrase" "$age_dir/$c.plain" "$age_dir/$c-binary.txt" 2>/dev/null ||
      fail "age -p failed on $c"
  done
}

# What the SIDE program saved as the encrypted type, CASE-from-SIDE.txt,
# decrypts with the age command to the case's bytes.
check_age_saved() {
  local side=$1 c saved
  for c in $age_cases; do
    saved=$age_dir/$c-from-$side.txt
    [ -f "$saved" ] || fail "the $side program saved no $c"
    head -c 34 "$saved" | grep -qx -- "-----BEGIN AGE ENCRYPTED FILE-----" || fail "$saved is not armored"
    python3 "$age_pty" decrypt "$age_passphrase" "$saved" "$saved.plain" 2>"$dir/age.log" ||
      { cat "$dir/age.log" >&2; fail "age -d refused what the $side program saved of $c"; }
    # age opens its output with the first byte of text: an empty one leaves none.
    [ -f "$saved.plain" ] || : >"$saved.plain"
    cmp "$age_dir/$c.plain" "$saved.plain" || fail "age -d gives another text than the $side program saved of $c"
  done
}

step_age_windows() {
  make_age_cases
  echo "Windows imports the age command's files and saves the same texts encrypted"
  TXTSEAL_INTEROP_AGE_DIR=$age_dir TXTSEAL_INTEROP_AGE_CASES=$age_cases \
    wine "$e2e" --gtest_brief=1 --gtest_filter='StrongInteropTest.*'
  echo "age decrypts the Windows files"
  check_age_saved windows
  echo "interop: encrypted files between the age command and the Windows program, both ways, byte for byte"
}

# The Linux window in a program of its own for each file; the dialog's type
# list set to the encrypted type, as a user picks it for these files.
linux_window() {
  QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME= "$peer" "$@" 1 2>"$dir/peer.log" ||
    { cat "$dir/peer.log" >&2; fail "the Linux program failed: $1 $2"; }
}

step_age_linux() {
  [ -x "$peer" ] || fail "$peer is missing; build the linux preset first (scripts/test.sh does)"
  make_age_cases
  local c kind
  echo "Linux imports the age command's files and saves the same texts, entered anew, encrypted"
  for c in $age_cases; do
    for kind in armored binary; do
      linux_window import "$age_dir/$c-$kind.txt" "$age_passphrase" "$age_dir/$c-$kind.shown"
      cmp "$age_dir/$c.plain" "$age_dir/$c-$kind.shown" ||
        fail "the Linux program shows another text than age encrypted in $c-$kind.txt"
    done
    linux_window save "$age_dir/$c-from-linux.txt" "$age_passphrase" "$age_dir/$c.plain"
  done
  echo "age decrypts the Linux files"
  check_age_saved linux
  echo "interop: encrypted files between the age command and the Linux program, both ways, byte for byte"
}

for step in "${steps[@]}"; do
  case "$step" in
    sealed) step_sealed ;;
    age-windows) step_age_windows ;;
    age-linux) step_age_linux ;;
    *) fail "no step $step" ;;
  esac
done
