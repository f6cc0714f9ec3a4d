#!/usr/bin/env bash
# Runs the real Windows app (build-win/dist) under Wine on the virtual display
# it is started on (xvfb-run), against the fake line, and checks what a user
# would see: the window, the sign-in, the password kept in the Windows
# credential store and read back on a second start, the catalogue, the live
# section, a channel playing in the preview (keeping the system awake), a
# film's page, the settings, a link opened, the dark title bar asked for, the
# update installer started with its switches, the close with code 0, and the
# User-Agent of every request.
#   app_check.sh OUT FAKELINE VERSION LOGGER   (VERSION as "1.0.10+11")
# LOGGER is tests/windows/args_logger.cpp built for Windows: it stands in for
# the installer and for the browser.
# OUT is build-win (dist/ and the Wine prefix live there); the screenshots are
# left in OUT/capturas. Prints one line per check; exits 1 when any failed.
set -uo pipefail
out=$1 fakeline=$2 version=$3 logger=$4
here=$(cd "$(dirname "$0")" && pwd)
shots=$out/capturas
work=$(mktemp -d)
rm -rf "$shots" && mkdir -p "$shots"

failures=0
pass() { echo "ok    $1"; }
fail() { echo "FALLA $1"; shift; [ $# -gt 0 ] && printf '      %s\n' "$@"; failures=$((failures + 1)); }

export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
[ -n "${DISPLAY:-}" ] || { echo "app_check: hace falta una pantalla (xvfb-run)"; exit 1; }

line_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  [ -n "$line_pid" ] && kill "$line_pid" 2>/dev/null && wait "$line_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The fake line with its TLS side, whose certificate the app trusts through
# MIRALTV_DEV_CA: the panel's update comes over HTTPS, through Schannel.
# Without the demo's two profiles, so the first sign-in makes one, as on a
# subscriber's first start.
"$fakeline" --port 0 --size demo --cert "$work/certificado.pem" --request-log "$work/peticiones.log" \
  --installer-file "$logger" --no-demo-profiles \
  >"$work/linea.txt" 2>"$work/linea.err" &
line_pid=$!
for _ in $(seq 1 100); do [ -s "$work/linea.txt" ] && grep -q '^registro' "$work/linea.txt" && break; sleep 0.1; done
base=$(head -n1 "$work/linea.txt")
[ -n "$base" ] || { echo "app_check: la línea de prueba no arrancó"; cat "$work/linea.err"; exit 1; }

wineserver -p >/dev/null 2>&1 </dev/null
winpath() { wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }
export MIRALTV_DEV_CA=$(winpath "$work/certificado.pem")
export MIRALTV_STARTUP_TRACE=$(winpath "$work/arranque.txt")
# A first start for this prefix: no sign-in, no saved password, no profile.
wine reg delete 'HKCU\Software\Wine\Credential Manager' /f >/dev/null 2>&1
rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/{Local,Roaming}/MiralTV
# What the app starts is noted by the logger: links go to it as the browser.
export MIRAL_ARGS_LOG=$(winpath "$work/lanzados.txt")
wine reg add 'HKCR\https\shell\open\command' /ve /d "\"$(winpath "$logger")\" \"%1\"" /f >/dev/null 2>&1
# Apps in dark mode, as the system setting says.
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' /v AppsUseLightTheme \
  /t REG_DWORD /d 0 /f >/dev/null 2>&1
# Wine notes what it only pretends to do: the execution state (keep-awake)
# and the title bar's attributes land in the app's error output.
app_debug="-all,warn+ntdll,fixme+dwmapi"
launched() { grep -qF -- "$1" "$work/lanzados.txt" 2>/dev/null; }
launch_line() { grep -F -- "$1" "$work/lanzados.txt" 2>/dev/null | head -1; }

requests() { cat "$work/peticiones.log" 2>/dev/null; }
count() { requests | grep -c -- "$1"; }
# wait_for SECONDS COMMAND...: true once the command succeeds.
wait_for() {
  local limit=$(($1 * 5)) i; shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.2; done
  return 1
}
has_request() { [ "$(count "$1")" -gt "${2:-0}" ]; }
traced() { grep -q "^$1 " "$work/arranque.txt" 2>/dev/null; }

window="" wx=0 wy=0 ww=0 wh=0
find_window() {
  local id geo
  for id in $(xdotool search --onlyvisible --name '^Miral TV$' 2>/dev/null); do
    geo=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || continue
    eval "$geo"
    if [ "$WIDTH" -ge 1000 ]; then window=$id wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT; return 0; fi
  done
  return 1
}
start_app() {
  rm -f "$work/arranque.txt"
  WINEDEBUG=$app_debug wine "$out/dist/MIRALTV.exe" --panel "$base/panel" >"$work/app$1.out" 2>&1 </dev/null &
  app_pid=$!
}
# The window's own picture, from the display's.
shot() {
  import -window root "$work/pantalla.png" 2>/dev/null &&
    convert "$work/pantalla.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$shots/$1.png"
}
# Clicks at a point of the window, in its own pixels (96 DPI under Wine).
click() { xdotool mousemove $((wx + $1)) $((wy + $2)) click 1; }
close_app() { # then sets $code
  xdotool key alt+F4
  code=timeout
  local i
  for ((i = 0; i < 100; i++)); do
    if ! kill -0 "$app_pid" 2>/dev/null; then wait "$app_pid"; code=$?; break; fi
    sleep 0.2
  done
  app_pid=""
}
colours() { # shot: the background's and the accent's share of the window
  convert "$shots/$1.png" "$work/c.ppm" &&
    python3 "$here/window_colors.py" "$work/c.ppm" 0 0 "$ww" "$wh" 030A1F:6 2F7BFF:10
}

# 1. It starts: the app's window at its default size, the sign-in on it.
start_app 1
if wait_for 60 find_window && [ "$ww" -eq 1360 ] && [ "$wh" -eq 820 ]; then
  pass "arranca: ventana «Miral TV» de 1360×820"
else
  fail "arranca: ventana «Miral TV» de 1360×820" "ventana: ${ww}x${wh}" "$(tail -5 "$work/app1.out")"
  exit 1
fi
# The window's icon as Wine hands it to the display: the app's own (mostly
# its blue, opaque), not Wine's generic one.
icon=$(xprop -notype -id "$window" 32c _NET_WM_ICON 2>/dev/null | python3 -c '
import sys
text = sys.stdin.read().partition("=")[2].replace(",", " ").split()
values = [int(v) for v in text]
if len(values) < 3:
    print("ninguno"); sys.exit()
w, h = values[0], values[1]
pixels = values[2:2 + w * h]
blue = sum(1 for p in pixels if (p >> 24) & 255 > 128 and (p & 255) > ((p >> 16) & 255) + 60)
print(f"{w}x{h} {blue * 100 // max(1, w * h)}")')
read -r icon_size icon_blue <<<"$icon"
if [ "${icon_blue:-0}" -ge 50 ]; then pass "la ventana lleva el icono de la app ($icon_size, $icon_blue % azul)"
else fail "la ventana lleva el icono de la app" "icono: $icon"; fi
wait_for 30 has_request /panel/config.json
sleep 3
shot 1-inicio-sesion
# The WhatsApp link under the form opens in the browser.
click 1056 574
if wait_for 15 launched 'args: [https://wa.me/'; then pass "abre el enlace de WhatsApp en el navegador: $(launch_line 'wa.me' | sed 's/.*args: //')"
else fail "abre el enlace de WhatsApp en el navegador" "$(cat "$work/lanzados.txt" 2>/dev/null)"; fi
sleep 1
click 1043 356
xdotool type --delay 40 demo; xdotool key Tab; xdotool type --delay 40 demo1234; xdotool key Return
if wait_for 30 has_request 'player_api.php action= '; then pass "inicia sesión con la cuenta demo"
else fail "inicia sesión con la cuenta demo" "$(requests | tail -5)"; fi

# A first profile, then the shell.
sleep 4
xdotool key Return; sleep 2; xdotool type --delay 40 Prueba; xdotool key Return; sleep 2; xdotool key Return
if wait_for 90 traced catalog_ready && has_request get_live_streams && has_request get_vod_streams &&
   has_request 'action=get_series '; then
  pass "carga el catálogo (canales, películas y series)"
else
  fail "carga el catálogo (canales, películas y series)" "$(cat "$work/arranque.txt" 2>/dev/null)" "$(requests | cut -d' ' -f1-3 | sort | uniq -c)"
fi
stored=$(wine reg query 'HKCU\Software\Wine\Credential Manager' /s 2>/dev/null | tr -d '\r' | grep -c 'Generic: line-password')
if [ "$stored" -ge 1 ]; then pass "la contraseña queda en el almacén de credenciales de Windows"
else fail "la contraseña queda en el almacén de credenciales de Windows" "no hay credencial line-password"; fi
wait_for 30 traced shell_usable
sleep 2
# The account's expiry notice over the home steps aside.
xdotool key Escape; sleep 1

# 2. The live section, and a channel in its preview. The update is offered at
# this first change of section: "Más tarde".
click 104 155
sleep 3
xdotool key Escape; sleep 1
shot 2-tv-en-vivo
read -r background accent total < <(colours 2-tv-en-vivo | awk '{print $2}' | xargs)
if [ "${total:-0}" -gt 0 ] && [ $((background * 100 / total)) -ge 15 ] && [ "$accent" -ge 300 ]; then
  pass "la ventana es la de la app: fondo $((background * 100 / total)) %, acento $accent píxeles"
else
  fail "la ventana es la de la app: fondo y acento de su tema" "fondo ${background:-?} y acento ${accent:-?} de ${total:-?} píxeles"
fi
before=$(count '/live/')
click 660 121
if wait_for 20 has_request '/live/' "$before"; then
  sleep 5
  shot 3-vista-previa-a; sleep 1.5; shot 3-vista-previa-b
  changed=$(compare -metric AE -fuzz 5% -crop 440x240+888+26 "$shots/3-vista-previa-a.png" "$shots/3-vista-previa-b.png" null: 2>&1 | cut -d' ' -f1)
  lit=$(convert "$shots/3-vista-previa-b.png" -crop 440x240+888+26 -colorspace Gray -format '%[fx:int(mean*255)]' info:)
  if [ "${changed%.*}" -gt 500 ] 2>/dev/null && [ "$lit" -gt 40 ]; then
    pass "reproduce un canal en la vista previa (cambian $changed píxeles en 1,5 s)"
  else
    fail "reproduce un canal en la vista previa" "píxeles cambiados: $changed; brillo medio: $lit"
  fi
  # ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED
  if grep -q 'NtSetThreadExecutionState (0x80000003' "$work/app1.out"; then
    pass "mientras reproduce pide a Windows que no suspenda ni apague la pantalla"
  else
    fail "mientras reproduce pide a Windows que no suspenda ni apague la pantalla" \
      "$(grep -m3 'ExecutionState' "$work/app1.out")"
  fi
else
  fail "reproduce un canal en la vista previa" "no se pidió el canal" "$(requests | tail -3)"
fi

# 3. A film's page.
click 97 310
sleep 3
click 603 246
if wait_for 20 has_request get_vod_info; then sleep 2; shot 4-pelicula; pass "abre la página de una película"
else fail "abre la página de una película" "no se pidió get_vod_info"; fi
xdotool key Escape; sleep 1

# 4. The settings; the version read from the executable shows at their foot.
click 92 466
sleep 3
shot 5-ajustes
xdotool mousemove $((wx + 700)) $((wy + 500))
for _ in $(seq 1 30); do xdotool click 5; done
sleep 1
shot 5-ajustes-version

close_app
if [ "$code" = 0 ]; then pass "se cierra con Alt+F4 y código 0"
else fail "se cierra con Alt+F4 y código 0" "código: $code" "$(tail -5 "$work/app1.out")"; fi
# DWMWA_USE_IMMERSIVE_DARK_MODE is attribute 20 (0x14).
if grep -qE 'DwmSetWindowAttribute \([0-9a-fA-Fx]+, 14, ' "$work/app1.out"; then
  pass "con el sistema en modo oscuro pide la barra de título oscura"
else
  fail "con el sistema en modo oscuro pide la barra de título oscura" "$(grep -m3 'Dwm' "$work/app1.out")"
fi

# 5. A second start signs in by itself, with the password read back from the
# credential store: nothing is typed this time.
signins=$(count 'player_api.php action= ')
start_app 2
if wait_for 60 find_window && wait_for 30 has_request 'player_api.php action= ' "$signins"; then
  sleep 3; shot 6-segundo-inicio
  pass "al volver a abrir entra sola con la contraseña guardada"
else
  fail "al volver a abrir entra sola con la contraseña guardada" "$(tail -5 "$work/app2.out")"
fi
# 6. The update the panel offers, from the settings: the installer is
# downloaded over HTTPS, checked and started with its silent switches, and
# the app ends.
xdotool key Return
wait_for 60 traced shell_usable
sleep 3
xdotool key Escape; sleep 1
# The offer that this first change of section brings waits for "Buscar
# actualizaciones": "Más tarde", then the button opens it again.
click 92 466
sleep 3
xdotool key Escape; sleep 1
xdotool mousemove $((wx + 700)) $((wy + 500))
for _ in $(seq 1 30); do xdotool click 5; done
sleep 1
click 417 715
sleep 3
shot 7-actualizacion
xdotool key Return
switches='args: [/VERYSILENT] [/SUPPRESSMSGBOXES] [/NORESTART] [/SP-]'
if wait_for 60 launched "$switches"; then
  pass "instala la actualización: $(launch_line "$switches" | sed 's/ | cwd:.*//') $switches"
else
  fail "instala la actualización con /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP-" \
    "$(cat "$work/lanzados.txt" 2>/dev/null)" "$(requests | grep -i descargas | tail -2)"
fi
code=timeout
for ((i = 0; i < 100; i++)); do
  if ! kill -0 "$app_pid" 2>/dev/null; then wait "$app_pid"; code=$?; break; fi
  sleep 0.2
done
if [ "$code" = 0 ]; then app_pid=""; pass "tras lanzar el instalador la app se cierra con código 0"
else close_app; fail "tras lanzar el instalador la app se cierra con código 0" "código: $code"; fi
wine reg delete 'HKCR\https\shell\open\command' /f >/dev/null 2>&1

# The version the app reads from its executable's resource.
got=$(wine "$out/dist/MIRALTV.exe" --version 2>&1 | tr -d '\r')
if [ "$got" = "Miral TV $version" ]; then pass "versión leída del recurso del ejecutable: $got"
else fail "versión leída del recurso del ejecutable: Miral TV $version" "recibido: $got"; fi

# Every request the app made, the player's included, says who it is.
others=$(requests | grep -v 'user-agent=MIRALTV-Windows$')
total=$(requests | wc -l)
if [ "$total" -gt 0 ] && [ -z "$others" ]; then pass "las $total peticiones llevan el User-Agent MIRALTV-Windows"
else fail "las peticiones llevan el User-Agent MIRALTV-Windows" "$(head -5 <<<"$others")"; fi

cp "$work/peticiones.log" "$shots/peticiones.log" 2>/dev/null
[ "$failures" -eq 0 ]
