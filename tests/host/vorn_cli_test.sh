#!/usr/bin/env bash
# Drives the vorn tool as a person or a script would.
# Usage: vorn_cli_test.sh VORN VERSION WORK_DIR [EVERY]
# jq, xxd and python3 are used where they are installed. EVERY: of the long
# runs of lengths, every EVERYth one and those at a line's end (for programs
# that start slowly, under an emulator); 1, all of them, by default.
set -uo pipefail
vorn=$1 version=$2 work=$3 every=${4:-1}
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect_output NAME EXACT_STDOUT -- COMMAND... (stdin from $input)
expect_output() {
  local name=$1 expected=$2; shift 3
  printf '%s' "$input" | "$@" >"$work/out" 2>"$work/err"
  local status=$?
  printf '%s' "$expected" >"$work/want"
  if [ "$status" -ne 0 ] || ! cmp -s "$work/out" "$work/want"; then
    fail "$name: status $status, got [$(cat "$work/out")] stderr [$(cat "$work/err")]"
  fi
}

# expect_error NAME STATUS STDERR_PATTERN -- COMMAND... (stdin from $input)
expect_error() {
  local name=$1 want_status=$2 pattern=$3; shift 4
  printf '%s' "$input" | "$@" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$want_status" ] || fail "$name: status $status, want $want_status"
  [ -s "$work/out" ] && fail "$name: wrote to stdout: $(cat "$work/out")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$name: stderr is not one line: $(cat "$work/err")"
  grep -qF -- "$pattern" "$work/err" || fail "$name: stderr [$(cat "$work/err")] lacks [$pattern]"
}

# --- parse ---------------------------------------------------------------
input='SET(a="1" b="22" )'
expect_output "parse" 'command "SET"
token "a" = "1"
token " b" = "22"
' -- "$vorn" parse
expect_output "parse --json" '{
  "command": "SET",
  "tokens": [
    {
      "offset": 4,
      "name": "a",
      "value": "1"
    },
    {
      "offset": 9,
      "name": " b",
      "value": "22"
    }
  ],
  "rest": " "
}
' -- "$vorn" parse --json
printf 'SET(a="1" b="22" )\n' >"$work/text"
input=''
expect_output "parse FILE, raw content kept apart" 'command "SET"
token "a" = "1"
token " b" = "22"
' -- "$vorn" parse "$work/text"
input='C(a="1" xyz)'
expect_output "bytes after the last token" 'command "C"
token "a" = "1"
rest " xyz"
' -- "$vorn" parse
input=$'N(k="caf\xe9 \xc3\xa9\t\x01" \\="\\"\n)'
expect_output "bytes that are not UTF-8, plain" 'command "N"
token "k" = "caf\xe9 é\t\x01"
token " \\" = "\\"
rest "\n"
' -- "$vorn" parse
expect_output "bytes that are not UTF-8, JSON" '{
  "command": "N",
  "tokens": [
    {
      "offset": 2,
      "name": "k",
      "value": "café é\t\u0001"
    },
    {
      "offset": 15,
      "name": " \\",
      "value": "\\"
    }
  ],
  "rest": "\n"
}
' -- "$vorn" parse --json

# Each failure names the problem and its byte offset; stdout stays empty.
while IFS='|' read -r text pattern; do
  printf "$text" >"$work/text"
  input=''
  expect_error "parse error in [$text]" 1 "$pattern" -- "$vorn" parse "$work/text"
done <<'CASES'
SET|byte 3: no "(" after the command name (end of text at byte 3)
SET(|byte 3: nothing follows the "("
A(x="1"(|byte 7: a second "("; the first is at byte 1
SET(a="1"|byte 9: no ")" closes the "(" at byte 3
SET(a=1)|byte 5: no '"' opens a value after this "="
SET(a="1" b="2 )|byte 12: the value opened here has no closing '"' before the ")" at byte 15 that ends the content (the expression starts at byte 9)
SET(a="(1)")|byte 7: a second "("
SET\000(a="1")|the NUL at byte 3 ends the text
CASES
input=''
expect_error "missing file" 1 "cannot open $work/none" -- "$vorn" parse "$work/none"

# --- build ---------------------------------------------------------------
expect_output "build" 'SET(a="1" b="22" )' -- "$vorn" build SET a=1 b=22
[ "$("$vorn" build SET a=1 b=22 | od -An -c | tr -s ' ')" = \
  "$(printf 'SET(a="1" b="22" )' | od -An -c | tr -s ' ')" ] || fail "build adds bytes"
expect_output "build with raw content in order" 'C(a="1" XYb="" Z)' \
  -- "$vorn" build C a=1 --raw XY b= --raw=Z
expect_output "build, empty name, value with =" '(k="x=y" )' -- "$vorn" build '' k=x=y
expect_output "build --newline" 'SET()
' -- "$vorn" build -n SET
expect_output "build --unchecked" 'S(a="x"y" )' -- "$vorn" build --unchecked S 'a=x"y'
out=$("$vorn" build SET a=1 --raw ' ' b=22 | "$vorn" parse)
[ "$out" = $'command "SET"\ntoken "a" = "1"\ntoken "  b" = "22"' ] || fail "build | parse: [$out]"

# Values from files and standard input, literal "@", encoded values, in order.
printf 'x=1\r\n(no)' >"$work/paren"
printf 'one\ntwo' >"$work/lines"
input='from stdin'
expect_output "values from @FILE, @-, @@" 'C(f="one
two" s="from stdin" l="@x" e="Zg==" g="b25lCnR3bw==" )' \
  -- "$vorn" build C f=@"$work/lines" s=@- l=@@x --encode e=f --encode=g=@"$work/lines"
# A value that would break the text is refused with its offset, from an
# argument or a file; --unchecked writes even a NUL, and counts it.
printf 'ab\000cd' >"$work/nul"
input=''
while IFS='|' read -r what pattern; do
  eval "set -- $what"
  expect_error "build refuses [$what]" 1 "$pattern" -- "$vorn" build "$@"
done <<CASES
S 'a=x"y'|the value of "a" holds '"' (0x22) at byte 1 of the value
S v=@$work/paren|the value of "v" holds "(" (0x28) at byte 5 of $work/paren
S v=@$work/nul|the value of "v" holds NUL (0x00) at byte 2 of $work/nul
S 'a(=1'|the name "a(" holds "(" (0x28) at byte 1
'S(' a=1|the command name "S(" holds "(" at byte 1
CASES
"$vorn" build --unchecked S v=@"$work/nul" | cmp -s - <(printf 'S(v="ab\000cd" )') ||
  fail "build --unchecked with a NUL"

# A payload far beyond what a command line carries, in and back out.
head -c 2359296 /dev/urandom >"$work/payload"
base64 "$work/payload" >"$work/payload.b64"  # 3 MB of text with LF line ends
"$vorn" build PUT data=@"$work/payload.b64" >"$work/put" || fail "build with a 3 MB @FILE"
"$vorn" parse --json "$work/put" >"$work/put.json" || fail "parse the 3 MB value"
if command -v jq >/dev/null; then
  jq -j '.tokens[0].value' "$work/put.json" | cmp -s - "$work/payload.b64" ||
    fail "3 MB value read back through jq"
fi
"$vorn" build PUT name=payload --encode data=@"$work/payload" >"$work/put" ||
  fail "build --encode with a 3 MB @FILE"
[ "$(wc -l <"$work/put")" -eq 0 ] || fail "an encoded value holds line breaks"
sed -e 's/.*data="//' -e 's/" )$//' "$work/put" | "$vorn" decode | cmp -s - "$work/payload" ||
  fail "3 MB encoded value read back"
if command -v jq >/dev/null; then
  "$vorn" parse --json "$work/put" | jq -r '.tokens[] | select(.name == " data") | .value' |
    base64 -d | cmp -s - "$work/payload" || fail "encoded value through jq and base64 -d"
fi

# --- encode, decode --------------------------------------------------------
# Every form round-trips and matches what the usual tools write and read.
for size in 0 1 2 3 56 57 58 114 1000 1048576; do
  head -c "$size" /dev/urandom >"$work/data"
  "$vorn" encode "$work/data" >"$work/b64" || fail "encode $size"
  [ "$(tr -d '\r\n' <"$work/b64")" = "$(base64 -w0 "$work/data")" ] || fail "encode $size differs from base64 -w0"
  if [ "$size" -ge 57 ]; then
    [ "$(head -c 78 "$work/b64" | od -An -tx1 | tr -d ' \n' | tail -c 4)" = 0d0a ] ||
      fail "encode $size: no CR LF after 76 characters"
  fi
  "$vorn" decode <"$work/b64" | cmp -s - "$work/data" || fail "encode | decode, $size bytes"
  "$vorn" encode --lf <"$work/data" >"$work/lf" || fail "encode --lf $size"
  base64 "$work/data" | cmp -s - "$work/lf" || fail "encode --lf $size differs from base64"
  base64 -d "$work/lf" | cmp -s - "$work/data" || fail "encode --lf | base64 -d, $size bytes"
  "$vorn" decode "$work/lf" | cmp -s - "$work/data" || fail "encode --lf | decode, $size bytes"
  if command -v python3 >/dev/null && [ "$size" -le 1000 ]; then
    python3 -c 'import base64, sys; sys.stdout.buffer.write(base64.decodebytes(sys.stdin.buffer.read()))' \
      <"$work/lf" | cmp -s - "$work/data" || fail "encode --lf, $size bytes, in Python"
  fi
  widths='0 1 5 76 100'
  [ "$size" -gt 1000 ] && widths=0
  for width in $widths; do
    "$vorn" encode --lf -w "$width" "$work/data" >"$work/w" || fail "encode --lf -w $width"
    { base64 -w "$width" "$work/data"; if [ "$width" -eq 0 ] && [ "$size" -gt 0 ]; then echo; fi; } |
      cmp -s - "$work/w" || fail "encode --lf -w $width, $size bytes, differs from base64 -w $width"
    "$vorn" encode --wrap="$width" "$work/data" >"$work/w" || fail "encode -w $width"
    "$vorn" decode "$work/w" | cmp -s - "$work/data" || fail "encode -w $width | decode, $size bytes"
  done
  "$vorn" encode -w 76 "$work/data" | cmp -s - "$work/b64" || fail "encode -w 76 is not the default"
  "$vorn" encode -w0 "$work/data" | cmp -s - <(base64 -w0 "$work/data") || fail "encode -w0"
done
printf 'Zm9v\r\nYmFy!' | "$vorn" decode >"$work/back" && [ "$(cat "$work/back")" = foobar ] ||
  fail "lenient decode"

# --strict takes the encoder's own text at every length, and the --lf form
# around each place where a line or a group ends.
head -c 300 /dev/urandom >"$work/data"
for size in $(seq 0 300); do
  [ $((size % every)) -eq 0 ] || [ $(((size + 1) % 57)) -le 2 ] || continue
  head -c "$size" "$work/data" >"$work/part"
  "$vorn" encode "$work/part" | "$vorn" decode --strict | cmp -s - "$work/part" ||
    fail "decode --strict refuses the encoder's text of $size bytes"
done
for size in 0 1 2 3 4 55 56 57 58 59 113 114 115 300; do
  head -c "$size" "$work/data" | "$vorn" encode --lf | "$vorn" decode --strict >/dev/null ||
    fail "decode --strict refuses the --lf text of $size bytes"
done
# ... and refuses anything else, naming the first byte that no such text has.
line76=$(head -c 114 /dev/zero | base64 -w0 | head -c 76)
while IFS='|' read -r text pattern; do
  printf '%b' "$text" >"$work/text"
  input=''
  expect_error "decode --strict [$text]" 1 "$pattern" -- "$vorn" decode --strict "$work/text"
  "$vorn" decode "$work/text" >/dev/null || fail "lenient decode of [$text] fails"
done <<CASES
Zm9v!Ym9v|byte 4: "!" (0x21) is not a Base64 character
Zm9v\x80|byte 4: 0x80 is not a Base64 character
Zm9v\r\nYmFy|byte 4: CR (0x0d) after 4 characters of a line
Zm9v\nYmFy|byte 5: "Y" (0x59) after the LF at byte 4
Zg==Zm9v|byte 4: "Z" (0x5a) after the padding that ends the data
Zg=v|byte 3: "v" (0x76) after padding inside a group
=Zm9|byte 0: "=" (0x3d) as character 1 of a group
Zh==|byte 2: "=" (0x3d) after "h" (0x68), whose low bits are not zero
Zm9vYm|byte 6: the text ends inside a group
${line76}AAAA|byte 76: "A" (0x41) where a line end is due after 76 characters
${line76}|byte 76: the text ends without the line end due after 76 characters
${line76}\r\n${line76}\n|byte 154: LF (0x0a) in a text whose lines end in CR LF (see byte 76)
${line76}\n${line76}\nAAAA|byte 158: the text ends without the LF that ends every line
${line76}\r\nAAAA\r\n|byte 82: CR (0x0d) after 4 characters of a line
Zg==\r\n|byte 4: CR (0x0d) after the padding that ends the data
CASES

# --- inputs too large for the library's lengths ---------------------------
# Refused by their size before anything is read: the file is sparse. (encode
# and decode stream and take any size: vorn_stream_test.py.)
truncate -s 2200000000 "$work/huge"
input=''
expect_error "parse a huge file" 1 "$work/huge is too large: 2200000000 bytes" -- "$vorn" parse "$work/huge"
expect_error "parse a huge standard input" 1 "standard input is too large: 2200000000 bytes" \
  -- sh -c '"$1" parse <"$2"' - "$vorn" "$work/huge"
expect_error "build from a huge file" 1 "is too large" -- "$vorn" build C --encode v=@"$work/huge"
rm -f "$work/huge"

# --- exit statuses and messages --------------------------------------------
# 1: bad input or a failed read or write; 2: a mistake on the command line.
# Every message names the sub-command; usage errors point at its help.
input=''
expect_error "missing file" 1 "vorn parse: cannot open $work/none" -- "$vorn" parse "$work/none"
expect_error "encode a missing file" 1 "vorn encode: cannot open $work/none" -- "$vorn" encode "$work/none"
expect_error "decode a directory" 1 "vorn decode: cannot read $work" -- "$vorn" decode "$work"
expect_error "build from a missing file" 1 "vorn build: cannot open $work/none" -- "$vorn" build C v=@"$work/none"
expect_error "write to a full device" 1 "vorn encode: cannot write standard output" \
  -- sh -c '"$1" encode "$2" >/dev/full' - "$vorn" "$work/data"
while IFS='|' read -r args pattern; do
  eval "set -- $args"
  expect_error "usage [$args]" 2 "$pattern" -- "$vorn" "$@"
done <<'CASES'
|vorn: no sub-command given: parse, build, encode or decode (see vorn --help)
frob|vorn: unknown sub-command "frob" (see vorn --help)
--bogus|vorn: the following argument was not expected: --bogus (see vorn --help)
parse --bogus|vorn parse: the following argument was not expected: --bogus (see vorn parse --help)
parse a b|vorn parse: the following argument was not expected: b (see vorn parse --help)
build --bogus C|vorn build: the following argument was not expected: --bogus (see vorn build --help)
build|vorn build: NAME is required (see vorn build --help)
build C noequals|vorn build: token "noequals" has no "=": write KEY=VALUE (see vorn build --help)
build C v=@|vorn build: token "v=@" names no file after "@"
build C v=@/nonexistent b|vorn build: token "b" has no "="
build C a=@- b=@-|vorn build: more than one value from standard input
encode --bogus|vorn encode: the following argument was not expected: --bogus (see vorn encode --help)
encode -w x|vorn encode: -w/--wrap takes a number of characters, 0 or more, not "x" (see vorn encode --help)
encode -w -1|vorn encode: -w/--wrap takes a number
encode -w|vorn encode: -w/--wrap needs a number after it (see vorn encode --help)
encode --lf=3|vorn encode: --lf takes no value, not "3" (see vorn encode --help)
decode --strict=no|vorn decode: --strict takes no value, not "no"
parse --json=1|vorn parse: --json takes no value, not "1"
build --unchecked=0 C|vorn build: --unchecked takes no value, not "0"
build --raw|vorn build: --raw needs TEXT after it
encode --chunk 0|vorn encode: --chunk takes a number of bytes, 1 to
decode --chunk x|vorn decode: --chunk takes a number of bytes, 1 to
decode --strict --bogus|vorn decode: the following argument was not expected: --bogus (see vorn decode --help)
CASES

# --- help, version -----------------------------------------------------------
# Every help has the same shape: usage, one example, the exit statuses.
"$vorn" --help | tail -n 3 >"$work/exit_status"
grep -q '^Exit status: 0 success' "$work/exit_status" || fail "vorn --help ends without the exit statuses"
for sub in "" parse build encode decode; do
  "$vorn" $sub --help >"$work/help" 2>&1 || fail "vorn $sub --help"
  grep -q "^Usage: vorn $sub" "$work/help" || fail "vorn $sub --help shows no usage"
  [ "$(grep -A1 '^Example:$' "$work/help" | grep -c "^  .*vorn")" -eq 1 ] ||
    fail "vorn $sub --help does not give one example"
  tail -n 3 "$work/help" | cmp -s - "$work/exit_status" || fail "vorn $sub --help ends differently"
done
"$vorn" parse --help | grep -q Latin-1 || fail "parse --help does not state the JSON policy"
[ "$("$vorn" --version)" = "vorn $version" ] || fail "version: $("$vorn" --version)"

echo "$failures failed"
[ "$failures" -eq 0 ]
