#!/usr/bin/env bash
# Drives the vorn tool as a person or a script would.
# Usage: vorn_cli_test.sh VORN VERSION WORK_DIR
set -uo pipefail
vorn=$1 version=$2 work=$3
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
expect_error "token without =" 1 'token "b" has no "="' -- "$vorn" build SET a=1 b
expect_error "value with a quotation mark" 1 'value of "a"' -- "$vorn" build S 'a=x"y'
expect_error "name with (" 1 'the name "a(" holds' -- "$vorn" build S 'a(=1'
expect_error "command name with (" 1 'the command name "S(" holds' -- "$vorn" build 'S(' a=1
out=$("$vorn" build SET a=1 --raw ' ' b=22 | "$vorn" parse)
[ "$out" = $'command "SET"\ntoken "a" = "1"\ntoken "  b" = "22"' ] || fail "build | parse: [$out]"

# --- encode, decode --------------------------------------------------------
for size in 0 1 2 3 56 57 58 114 1000 65537 300000; do
  head -c "$size" /dev/urandom >"$work/data"
  "$vorn" encode <"$work/data" >"$work/b64" || fail "encode $size"
  [ "$(tr -d '\r\n' <"$work/b64")" = "$(base64 -w0 "$work/data")" ] || fail "encode $size differs from base64 -w0"
  if [ "$size" -ge 57 ]; then
    [ "$(head -c 78 "$work/b64" | od -An -tx1 | tr -d ' \n' | tail -c 4)" = 0d0a ] ||
      fail "encode $size: no CR LF after 76 characters"
  fi
  "$vorn" decode "$work/b64" >"$work/back" || fail "decode $size"
  cmp -s "$work/data" "$work/back" || fail "round trip of $size bytes"
done
printf 'Zm9v\r\nYmFy!' | "$vorn" decode >"$work/back" && [ "$(cat "$work/back")" = foobar ] ||
  fail "lenient decode"
input=''
expect_error "encode a missing file" 1 "cannot open $work/none" -- "$vorn" encode "$work/none"
expect_error "decode a directory" 1 "cannot read $work" -- "$vorn" decode "$work"

# --- help, version, usage ------------------------------------------------
for sub in "" parse build encode decode; do
  "$vorn" $sub --help >"$work/help" 2>&1 || fail "vorn $sub --help"
  grep -q Usage "$work/help" || fail "vorn $sub --help shows no usage"
done
"$vorn" parse --help | grep -q Latin-1 || fail "parse --help does not state the JSON policy"
[ "$("$vorn" --version)" = "vorn $version" ] || fail "version: $("$vorn" --version)"
expect_error "no sub-command" 2 "see vorn --help" -- "$vorn"
expect_error "unknown sub-command" 2 'unknown sub-command "frob"' -- "$vorn" frob

echo "$failures failed"
[ "$failures" -eq 0 ]
