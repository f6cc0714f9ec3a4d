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
# A panel whose configuration nests far deeper than any stack holds: the app
# starts, refuses the answer as malformed and keeps running.
mkdir -p "$tmp/www/panel" "$tmp/home"
python3 -c 'import sys; n = 300000; sys.stdout.write("{\"a\":" + "[" * n + "]" * n + "}")' >"$tmp/www/panel/config.json"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$tmp/www" >/dev/null 2>&1 &
server=$!
for _ in $(seq 1 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_DATA_HOME="$tmp/home/data" \
  XDG_CACHE_HOME="$tmp/home/cache" QT_QPA_PLATFORM=offscreen \
  "$bin" --panel "http://127.0.0.1:$port/panel" >"$tmp/app.log" 2>&1 &
app=$!
for _ in $(seq 1 100); do
  grep -q "^config: " "$tmp/app.log" && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
sleep 1
alive=0
kill -0 "$app" 2>/dev/null && alive=1
kill "$app" "$server" 2>/dev/null
wait "$app" 2>/dev/null
[ "$alive" -eq 1 ] || fail "deep configuration: the app ended: $(tail -3 "$tmp/app.log")"
grep -q "^config: " "$tmp/app.log" || fail "deep configuration: no config line: $(tail -3 "$tmp/app.log")"
echo "host: 1 passed, 0 failed"
