# Sourced after wine-env.sh: creates the private Wine prefix once.
#
# The prefix is a 3840x2160 virtual desktop (without one every GUI process waits
# about 2 s for a window manager at exit, and a smaller desktop clamps the
# 144 DPI window; TAVOLINIX_DESKTOP_SIZE sets another for a prefix of its
# own, made once with that size), has the audio driver off (MCI then opens and plays silently;
# with no sound card the default driver can crash the process), and lets a
# crashing process end with its exception's code instead of starting winedbg,
# which would hang the test. NOTE: without a debugger command, or with Auto
# off, Wine waits for good after "starting debugger..."; an empty command
# started automatically fails at once, and the crash goes on.
tavolinix_prefix_settings() {
  cat <<REG
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="${TAVOLINIX_DESKTOP_SIZE:-3840x2160}"

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Audio"=""

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"=""
"Auto"="1"
REG
}

tavolinix_ensure_prefix() {
  # The stamp names the settings' version: a prefix made with older settings
  # gets them again.
  local stamp="$WINEPREFIX/.tavolinix-ready-2"
  [ -f "$stamp" ] && return 0
  echo "Preparing the Wine prefix in $WINEPREFIX (once)..."
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  local reg="$WINEPREFIX/tavolinix-settings.reg"
  tavolinix_prefix_settings >"$reg"
  wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
  wineserver -w
  touch "$stamp"
}
