#!/bin/bash
# Times whole txtseal-cli processes on the same 64 MiB against the usual
# command line tools, and prints their peak memory (from /usr/bin/time -v):
#
#   sealed format   seal / unseal    against basenc --base16 and xxd -p, both ways
#   strong format   encrypt/decrypt  against age: with an X25519 recipient for
#                                    the payload alone (txtseal-cli at work
#                                    factor 1), and with a passphrase typed on
#                                    a pseudo-terminal at the same work factor
#                                    (18) for the whole path
#
#   bench/cli-bench.sh [TXTSEAL_CLI] [MIB]
#
# Goals: the sealed format at least 5 x basenc both ways; the strong format at
# least as fast as age both ways; peak memory within input + output +
# scrypt's buffer (256 MiB at work factor 18); and into a pipe, which gets
# nothing until the command has succeeded, under 64 MiB for PIPE_MIB (default
# 1024) MiB. A benchmark: it prints, it never fails on a figure.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$here/build/linux/txtseal-cli}")
mib=${2:-64}
age_pty=$here/tests/core/age_pty.py
for tool in /usr/bin/time basenc xxd age age-keygen python3; do
  command -v "$tool" >/dev/null || { echo "cli-bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$cli" ] || { echo "cli-bench: $cli is missing; build the target txtseal-cli first" >&2; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
# Random bytes without a zero, which no text holds.
head -c $((mib << 20)) /dev/urandom | tr '\0' '\1' > plain.bin
: > empty.key
printf 'bench passphrase\n' > pass.key
age-keygen -o id.txt 2>/dev/null
recipient=$(age-keygen -y id.txt)

# measure NAME CMD...: runs CMD (stdout to NAME.out) $runs times and records
# its best wall time in seconds, timed to the microsecond around the whole
# process, and its largest peak resident memory in MiB. The best of a few
# runs is the one least disturbed by whatever else the machine does.
runs=${RUNS:-3}
declare -A secs mem
measure() {
  local name=$1 best='' peak=0 start end out=$1.out
  shift
  # A name ending in _null writes to /dev/null: the work without the writing.
  [[ $name == *_null ]] && out=/dev/null
  for ((run = 0; run < runs; ++run)); do
    start=$EPOCHREALTIME
    /usr/bin/time -v -o "$name.time" "$@" > "$out"
    end=$EPOCHREALTIME
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b != "" && b < t) t = b; printf "%.4f", t }')
    peak=$(awk -F': ' -v p="$peak" '/Maximum resident set size/ { m = $2 / 1024; printf "%.0f", (m > p ? m : p) }' "$name.time")
  done
  secs[$name]=$best
  mem[$name]=$peak
}

measure seal "$cli" seal --cp936 --passphrase-file empty.key plain.bin
measure seal_o "$cli" seal --cp936 --passphrase-file empty.key -o seal_o.txt plain.bin
measure basenc_enc basenc --base16 -w 0 plain.bin
measure xxd_enc xxd -p plain.bin
# What writing the sealed bytes alone costs, and sealing without writing them.
measure cat_sealed cat seal.out
measure seal_null "$cli" seal --cp936 --passphrase-file empty.key plain.bin
measure unseal "$cli" unseal --cp936 --passphrase-file empty.key seal.out
measure basenc_dec basenc -d --base16 basenc_enc.out
measure xxd_dec xxd -r -p xxd_enc.out
cmp -s unseal.out plain.bin && cmp -s basenc_dec.out plain.bin && cmp -s xxd_dec.out plain.bin ||
  { echo "cli-bench: a round trip of the sealed format lost bytes" >&2; exit 1; }

measure enc_payload "$cli" encrypt --binary --work-factor 1 --passphrase-file pass.key plain.bin
measure age_enc_payload age -r "$recipient" plain.bin
measure enc_armor_payload "$cli" encrypt --work-factor 1 --passphrase-file pass.key plain.bin
measure age_enc_armor_payload age -a -r "$recipient" plain.bin
measure dec_payload "$cli" decrypt --passphrase-file pass.key enc_payload.out
measure age_dec_payload age -d -i id.txt age_enc_payload.out
measure enc "$cli" encrypt --binary --passphrase-file pass.key plain.bin
measure age_enc python3 "$age_pty" encrypt 'bench passphrase' plain.bin age_enc.age
measure dec "$cli" decrypt --passphrase-file pass.key enc.out
measure age_dec python3 "$age_pty" decrypt 'bench passphrase' age_enc.age age_dec.bin
cmp -s dec_payload.out plain.bin && cmp -s dec.out plain.bin && cmp -s age_dec.bin plain.bin ||
  { echo "cli-bench: a round trip of the strong format lost bytes" >&2; exit 1; }

row() {  # label ours reference goal
  local ours=$1 ref=$2
  awk -v l="$3" -v t1="${secs[$ours]}" -v m1="${mem[$ours]}" -v t2="${secs[$ref]}" -v m2="${mem[$ref]}" \
      -v ref="$4" -v goal="$5" \
    'BEGIN { r = t1 > 0 ? t2 / t1 : 0;
             printf "%-34s %8.4f %7d   %-22s %8.4f %7d   %6.2fx  %s\n", l, t1, m1, ref, t2, m2, r, goal }'
}
in_mib=$mib
printf '%s MiB of input; best of %s runs: seconds and peak MiB per process; ratio = reference time / txtseal-cli time\n\n' "$mib" "$runs"
printf '%-34s %8s %7s   %-22s %8s %7s   %7s  %s\n' "txtseal-cli" "s" "MiB" "reference" "s" "MiB" "ratio" "goal"
row seal basenc_enc "seal" "basenc --base16" ">= 5x"
row seal xxd_enc "seal" "xxd -p" ""
row seal_o basenc_enc "seal -o (atomic, fsync)" "basenc --base16" ""
row seal_null basenc_enc "seal > /dev/null" "basenc --base16" ""
row seal cat_sealed "seal" "cat of its output" ""
row unseal basenc_dec "unseal" "basenc -d --base16" ">= 5x"
row unseal xxd_dec "unseal" "xxd -r -p" ""
row enc_payload age_enc_payload "encrypt --binary, factor 1" "age -r (X25519)" ">= 1x"
row enc_armor_payload age_enc_armor_payload "encrypt (armored), factor 1" "age -a -r (X25519)" ">= 1x"
row dec_payload age_dec_payload "decrypt, factor 1" "age -d -i (X25519)" ">= 1x"
row enc age_enc "encrypt --binary, factor 18" "age -p (pty), 18" ">= 1x"
row dec age_dec "decrypt, factor 18" "age -d (pty), 18" ">= 1x"
echo
printf 'memory budget: input + output (+ 256 MiB of scrypt at factor 18)\n'
printf '  seal     %4d MiB of %4d\n' "${mem[seal]}" $((in_mib * 3))
printf '  unseal   %4d MiB of %4d\n' "${mem[unseal]}" $((in_mib * 3))
printf '  encrypt  %4d MiB of %4d (factor 1: %d MiB)\n' "${mem[enc]}" $((in_mib * 2 + 256)) "${mem[enc_payload]}"
printf '  decrypt  %4d MiB of %4d (factor 1: %d MiB)\n' "${mem[dec]}" $((in_mib * 2 + 256)) "${mem[dec_payload]}"

# Into a pipe: the result waits until the command has succeeded, on disk
# rather than in memory.
pipe_mib=${PIPE_MIB:-1024}
head -c $((pipe_mib << 20)) /dev/zero | tr '\0' 'p' > pipe.bin
"$cli" encrypt --binary --work-factor 1 --passphrase-file pass.key -o pipe.age pipe.bin
pipe_peak() {  # CMD...: the command's peak resident memory in MiB, its output piped on
  /usr/bin/time -v -o pipe.time "$@" | cat > /dev/null
  awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' pipe.time
}
printf '\ninto a pipe (| cat), %s MiB: peak MiB, goal under 64\n' "$pipe_mib"
printf '  decrypt  %4d\n' "$(pipe_peak "$cli" decrypt --passphrase-file pass.key pipe.age)"
printf '  encrypt  %4d (factor 1)\n' "$(pipe_peak "$cli" encrypt --work-factor 1 --passphrase-file pass.key pipe.bin)"
printf '  seal     %4d\n' "$(pipe_peak "$cli" seal --cp936 --passphrase-file empty.key pipe.bin)"
