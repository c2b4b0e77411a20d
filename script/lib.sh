# Shared by the scripts: the project's own Wine prefix and its wineserver.
QF_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QF_BUILD=$QF_ROOT/build/win32
QF_BIN=$QF_BUILD/bin
export WINEPREFIX=$QF_ROOT/build/wineprefix
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No mono or gecko installers: they cannot be downloaded and are not needed.
export WINEDLLOVERRIDES="mscoree=;mshtml="

qf_wine_prefix() {
    if [ ! -f "$WINEPREFIX/.qf-ready" ]; then
        echo "bootstrap: creating Wine prefix $WINEPREFIX"
        rm -rf "$WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1
        # The null graphics driver lets hidden windows, message loops and EnumWindows work
        # without an X server.
        wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
        wineserver -w
        touch "$WINEPREFIX/.qf-ready"
    fi
}

# With "quiet", the build's output goes to build/build.log and is shown only when it fails.
qf_configure_build() {
    if [ "${1:-}" = quiet ]; then
        mkdir -p "$QF_ROOT/build"
        echo "building (log in build/build.log)..."
        if ! qf_configure_build >"$QF_ROOT/build/build.log" 2>&1; then
            cat "$QF_ROOT/build/build.log"
            return 1
        fi
        return 0
    fi
    cmake --preset win32 >/dev/null
    cmake --build --preset win32 -j "$(nproc)" -- --no-print-directory
}

# Keeps one wineserver alive for the whole run so each process starts quickly.
qf_wineserver_start() {
    wineserver -p </dev/null >/dev/null 2>&1 || [ $? -eq 2 ]
    trap qf_wineserver_stop EXIT
    # The first process of a session starts Wine's own services; started here they cannot
    # inherit (and hold open) the output pipe of a test runner.
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

qf_wineserver_stop() {
    wineserver -k >/dev/null 2>&1 || true
}
