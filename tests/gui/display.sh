# Sourced by the real-window tests: an X display and a desktop session of the test's own, so that tests run
# side by side never share a display, a single-instance socket or settings.
#
# own_display WORK: starts Xvfb (1024 x 768 x 24) with a cookie of its own and exports DISPLAY and XAUTHORITY.
# The server picks its display number itself and tells it once it is ready (-displayfd): two tests that each
# looked for a free number, as xvfb-run -a does, could take the same one. Fails (status 77 for a skip) with the
# reason on stdout. The server ends with the calling shell (see end_display).
# own_session WORK: a home, settings and a runtime folder (the single-instance socket) inside WORK.
# wait_for SECONDS WHAT COMMAND...: runs COMMAND every tenth of a second until it succeeds; fails with WHAT
# after SECONDS. The bound only says how long a healthy run could possibly take: the wait ends on the event.
# need_tools TOOL...: skips the test (status 77) with the reason when one of them is not installed.
# need_accessibility: the same for the AT-SPI bus launcher (ACCESSIBILITY_BUS) and the system's python3 with
# pyatspi (ACCESSIBILITY_PYTHON), which drives a run through the accessibility tree.

own_display() {
    local work=$1 cookie number
    if ! command -v Xvfb >/dev/null || ! command -v xauth >/dev/null; then
        echo "SKIP: Xvfb or xauth is not installed"
        return 77
    fi
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    export XAUTHORITY=$work/Xauthority
    : >"$XAUTHORITY"
    # The server reads every cookie of its file; its display's entry is added once the number is known. It never
    # resets: by default it would whenever its last client leaves (an accessibility bus that set its property,
    # an xdotool query), and a program connecting meanwhile could not.
    xauth -q -f "$work/Xauthority.server" add :0 . "$cookie" 2>/dev/null
    rm -f "$work/display.fifo"
    mkfifo "$work/display.fifo"
    Xvfb -displayfd 3 -auth "$work/Xauthority.server" -nolisten tcp -noreset -screen 0 1024x768x24 \
        3>"$work/display.fifo" >"$work/xvfb.log" 2>&1 &
    XVFB_PID=$!
    read -r number <"$work/display.fifo" || number=
    rm -f "$work/display.fifo"
    if [[ ! $number =~ ^[0-9]+$ ]]; then
        echo "SKIP: Xvfb cannot start here: $(tail -n 3 "$work/xvfb.log" 2>/dev/null)"
        return 77
    fi
    xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
    export DISPLAY=:$number
}

end_display() {
    [[ -n ${XVFB_PID:-} ]] || return 0
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
}

own_session() {
    local work=$1
    export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache \
        XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}

wait_for() {
    local seconds=$1 what=$2 end
    shift 2
    end=$((SECONDS + seconds))
    until "$@"; do
        if ((SECONDS >= end)); then
            echo "FAIL: $what (not within $seconds s)"
            return 1
        fi
        sleep 0.1
    done
}

need_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed"
            exit 77
        fi
    done
}

ACCESSIBILITY_BUS=/usr/libexec/at-spi-bus-launcher
ACCESSIBILITY_PYTHON=/usr/bin/python3 # the system's, which the python3-pyatspi package serves

need_accessibility() {
    need_tools dbus-run-session
    if [ ! -x "$ACCESSIBILITY_BUS" ]; then
        echo "SKIP: no AT-SPI bus launcher ($ACCESSIBILITY_BUS)"
        exit 77
    fi
    if ! "$ACCESSIBILITY_PYTHON" -c 'import pyatspi' 2>/dev/null; then
        echo "SKIP: python3-pyatspi is not installed"
        exit 77
    fi
}
