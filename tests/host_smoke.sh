#!/usr/bin/env bash
# The host program as a user meets it: help, a missing library, no display.
set -u
bin="$1"
fail() { echo "FAIL: $*"; exit 1; }

out=$("$bin" --help) || fail "--help exited $?"
grep -q -- "--panel" <<<"$out" || fail "--help does not document --panel"
grep -q "MIRALTV_PANEL" <<<"$out" || fail "--help does not name MIRALTV_PANEL"

"$bin" --version | grep -q "1.0.10+11" || fail "--version"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$bin" "$tmp/MIRALTV"
err=$("$tmp/MIRALTV" 2>&1 >/dev/null); code=$?
[ "$code" -eq 1 ] || fail "missing library: exit $code"
[ "$(wc -l <<<"$err")" -eq 1 ] || fail "missing library: more than one line: $err"
grep -q "data/app.so" <<<"$err" || fail "missing library: $err"

err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" 2>&1 >/dev/null); code=$?
[ "$code" -eq 1 ] || fail "no display: exit $code"
grep -q "no se pudo crear la ventana" <<<"$err" || fail "no display: $err"

err=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4242 "$bin" 2>&1 >/dev/null); code=$?
[ "$code" -eq 1 ] || fail "unreachable display: exit $code"
grep -q "no se pudo crear la ventana" <<<"$err" || fail "unreachable display: $err"
echo "host: 1 passed, 0 failed"
