# Shared by the scripts: the project's own Wine prefix and its wineserver.
QF_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The shipped module is clang's build; QF_PRESET=win32 runs the demo or the bench on GCC's.
QF_PRESET=${QF_PRESET:-win32-clang}
QF_BUILD=$QF_ROOT/build/$QF_PRESET
QF_BIN=$QF_BUILD/bin
export WINEPREFIX=$QF_ROOT/build/wineprefix
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No mono or gecko installers: they cannot be downloaded and are not needed. No debugger for
# a process that crashes: winedbg --auto hangs instead of printing, and the test's own fault
# report (or Wine's "Unhandled ... at address" line) has said what there is to say.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winedbg.exe=d"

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

# qf_configure_build [quiet] [PRESET]: configures and builds PRESET (QF_PRESET by default).
# With "quiet", the build's output goes to build/build-PRESET.log and is shown only when it
# fails.
qf_configure_build() {
    if [ "${1:-}" = quiet ]; then
        local preset=${2:-$QF_PRESET}
        local log=$QF_ROOT/build/build-$preset.log
        mkdir -p "$QF_ROOT/build"
        echo "building $preset (log in build/build-$preset.log)..."
        if ! qf_configure_build "$preset" >"$log" 2>&1; then
            cat "$log"
            return 1
        fi
        return 0
    fi
    local preset=${1:-$QF_PRESET}
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)" -- --no-print-directory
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

# qf_lane_prefix NAME: a copy of the project's Wine prefix for lane NAME of script/test, made
# afresh when the prefix is newer. Each lane runs its programs on a wineserver of its own: one
# server's queue (every wait and message is a round trip to it) and one desktop's windows (the
# window finder's tests enumerate them) are not shared between lanes that run side by side.
qf_lane_prefix() {
    local prefix=$QF_ROOT/build/wineprefix-$1
    if [ ! -f "$prefix/.qf-ready" ] || [ "$WINEPREFIX/.qf-ready" -nt "$prefix/.qf-ready" ]; then
        rm -rf "$prefix"
        cp -a "$WINEPREFIX" "$prefix"
    fi
}

# qf_lane NAME FUNCTION [ARGS...]: runs FUNCTION in the background, in lane NAME's prefix with
# its own wineserver, its output in build/lanes/NAME.log. Its counters it writes with
# qf_lane_count; qf_lane_wait collects both.
qf_lane() {
    local name=$1
    shift
    mkdir -p "$QF_ROOT/build/lanes"
    rm -f "$QF_ROOT/build/lanes/$name.counts"
    (
        export WINEPREFIX=$QF_ROOT/build/wineprefix-$name
        export QF_LANE=$name
        qf_wineserver_start
        "$@"
    ) >"$QF_ROOT/build/lanes/$name.log" 2>&1 </dev/null &
    QF_LANE_PIDS+=("$name:$!")
}
QF_LANE_PIDS=()

# qf_lane_count NAME VALUE: inside a lane, adds VALUE to the main script's counter NAME.
qf_lane_count() {
    echo "$1 $2" >>"$QF_ROOT/build/lanes/$QF_LANE.counts"
}

# qf_lane_counts PREFIX: inside a lane, hands the main script this lane's PREFIX_PASSED and
# PREFIX_FAILED.
qf_lane_counts() {
    local passed=${1}_PASSED failed=${1}_FAILED
    qf_lane_count "$passed" "${!passed}"
    qf_lane_count "$failed" "${!failed}"
}

# qf_lane_wait: waits for each lane in the order they started, prints its output and adds its
# counters into the shell's variables of the same names. Returns 1 when a lane's function
# failed.
qf_lane_wait() {
    local entry name pid failed=0 counter value
    for entry in "${QF_LANE_PIDS[@]}"; do
        name=${entry%%:*}
        pid=${entry#*:}
        wait "$pid" || failed=1
        cat "$QF_ROOT/build/lanes/$name.log"
        if [ -f "$QF_ROOT/build/lanes/$name.counts" ]; then
            while read -r counter value; do
                printf -v "$counter" '%d' $((${!counter:-0} + value))
            done <"$QF_ROOT/build/lanes/$name.counts"
        fi
    done
    QF_LANE_PIDS=()
    return $failed
}

# qf_lane_bin LANE PRESET: build/lanes/LANE/PRESET, made afresh as a copy of PRESET's bin folder
# for lane LANE of script/test, which runs PRESET's programs there. Lanes side by side must not
# share a bin folder: what a program keeps beside itself while it runs, such as the debug
# settings file that the dump tests and the demo write and every event manager of the folder
# reads, would reach the programs of another lane. Within a lane the programs run one at a time,
# or under CTest's resource locks. Copied before the lanes start, while no program runs in
# PRESET's folder: such a file would be copied too.
qf_lane_bin() {
    local copy=$QF_ROOT/build/lanes/$1/$2
    rm -rf "$copy"
    mkdir -p "$copy"
    cp -r "$QF_ROOT/build/$2/bin/." "$copy"
}

# qf_lane_bin_path PRESET: inside a lane, the path of its copy of PRESET's bin folder.
qf_lane_bin_path() {
    echo "$QF_ROOT/build/lanes/$QF_LANE/$1"
}

# qf_cross_run MODULE_PRESET TESTS_PRESET: runs the tests of one build against the other
# build's Quenfar.dll, in the lane's copy of the tests' bin folder. Both compilers must keep
# the same binary contract. Counts into QF_CROSS_PASSED and QF_CROSS_FAILED.
QF_CROSS_PASSED=0
QF_CROSS_FAILED=0
qf_cross_run() {
    local module=$QF_ROOT/build/$1/bin/Quenfar.dll
    local scratch
    scratch=$(qf_lane_bin_path "$2")
    cp "$module" "$scratch/Quenfar.dll"
    local exe
    # Only the module tests load Quenfar.dll; the unit tests carry their own copy of its code.
    for exe in "$scratch"/*_module_tests.exe; do
        qf_run_counted QF_CROSS "cross-run: $1 module, $2" "$scratch" "$(basename "$exe" .exe)" 240 \
            --gtest_brief=1 --gtest_color=no
    done
    rm -rf "$scratch"
}

# qf_repeat_run PRESET: runs every test executable of PRESET's build once more, in the lane's
# copy of its bin folder, one after the other (the pool's cases measure time limits), each case
# three times in shuffled order. A case that leans on what an earlier one left behind, or on
# state a round keeps, fails here. The real-time cases (a few, each seconds of the clock) run
# once, shuffled: they are the lane's longest and what they share is the clock, not state.
# Counts into QF_REPEAT_PASSED and QF_REPEAT_FAILED.
QF_REPEAT_PASSED=0
QF_REPEAT_FAILED=0
qf_repeat_run() {
    local bin exe
    bin=$(qf_lane_bin_path "$1")
    local name rounds
    for exe in "$bin"/*_tests.exe; do
        name=$(basename "$exe" .exe)
        rounds=3
        [[ "$name" != *_realtime_tests ]] || rounds=1
        qf_run_counted QF_REPEAT "repeat-run: $1" "$bin" "$name" 300 \
            --gtest_brief=1 --gtest_color=no "--gtest_repeat=$rounds" --gtest_shuffle
    done
    rm -rf "$bin"
}

# qf_run_counted COUNTER LABEL DIR NAME SECONDS [ARGS...]: runs DIR/NAME.exe through Wine with a
# time limit, prints one line, shows the output of a failed run, and counts the run into
# COUNTER_PASSED or COUNTER_FAILED.
qf_run_counted() {
    local counter=$1 label=$2 dir=$3 name=$4 limit=$5
    shift 5
    local log
    log=$(mktemp "$QF_ROOT/build/run.XXXXXX")
    if (cd "$dir" && timeout "$limit" wine "./$name.exe" "$@" </dev/null >"$log" 2>&1); then
        printf -v "${counter}_PASSED" '%d' $((${counter}_PASSED + 1))
        echo "$label $name: passed"
    else
        printf -v "${counter}_FAILED" '%d' $((${counter}_FAILED + 1))
        echo "$label $name: FAILED"
        "$QF_ROOT/script/symbolize" "$dir" <"$log"
    fi
    rm -f "$log"
}

# qf_demo_run PRESET: the demo host of PRESET's build, every section; shows its output when it
# fails. Counts into QF_DEMO_PASSED and QF_DEMO_FAILED.
QF_DEMO_PASSED=0
QF_DEMO_FAILED=0
qf_demo_run() {
    qf_run_counted QF_DEMO "demo: $1" "$QF_ROOT/build/$1/bin" hallhost 120
}

# Cases that cannot pass under heap checking, with the reason; the heap run leaves them out and
# says so. Under WINEDEBUG=+heap every heap call checks every block of its heap, so a call costs
# in proportion to what the heap holds:
# - the stress runs keep thousands of jobs and messages on the heap: each of their cases but the
#   fifty starts takes minutes (a twenty-thousand-job run over three, four owners over three
#   against five seconds), and so do the bursts of twenty thousand jobs cut by Finalize;
# - sixteen jobs that allocate in a loop while their pools are finalized at once: each call
#   walks the heap the other fifteen fill, and Finalize's bound does not hold;
# - what the pool does within a manager cycle or a 50 ms stop bound: its threads are slow to go
#   back to waiting, so the manager adds threads to a pool whose queue is full but whose jobs
#   are done;
# - the notice flood's Release bound: tens of thousands of notices freed in one pass take
#   seconds instead of milliseconds;
# - the pools run with memory out: its heaps are filled until they refuse on purpose, and each
#   refusal is a heap warning ("Could not allocate").
# And one case the checker itself reports: a Log text that points into the middle of a block of
# the process heap (a debug runtime's pointer) is asked of that heap, which answers that no block
# starts there, and +heap writes that answer as an err:heap line (invalid block header).
QF_HEAP_LEFT_OUT=(
    "threadpool_stress_tests:ThreadPoolStress.TwentyThousand*:ThreadPoolOwners.*"
    "threadpool_unit_tests:ThreadPoolFailure.AFullQueueStallsNoThreadAndEverythingArrivesInOrderLater:ThreadPoolShutdown.ABurstOfShortJobsCutByFinalizeLosesNone"
    "threadpool_giveup_tests:ThreadPoolGiveUp.ABurstCutByFinalizeLosesNoJobThatRan:ThreadPoolGiveUp.SixteenPoolsFinalizedAtOnceEachReturnWithinItsBound"
    "threadpool_module_tests:ModuleThreadPoolShutdown.ReleaseAfterANoticeFloodTakesThePendingMessagesInOnePass:Sources/ModuleThreadPoolLogText.*/InsideAProcessHeapBlock"
    "threadpool_oom_tests:ThreadPoolOutOfMemory.*"
)

# qf_heap_run PRESET: every test program of PRESET's build and the demo once more, in the
# lane's copy of its bin folder, one after the other, under Wine's heap checking
# (WINEDEBUG=+heap): each heap call checks the blocks of its heap, so a byte written past the
# end of a block or into a freed one is found at the latest when the block is freed. A run
# fails on any complaint of the heap's (err:heap or warn:heap), and shows it; the trace of every
# allocation that +heap also writes is dropped as it streams. Counts into QF_HEAP_PASSED and
# QF_HEAP_FAILED.
QF_HEAP_PASSED=0
QF_HEAP_FAILED=0
qf_heap_run() {
    local bin exe name entry
    bin=$(qf_lane_bin_path "$1")
    # The desktop's explorer starts with the first program that needs it, in that program's
    # environment: under +heap it misses its start-up deadline and every window waits for it.
    # A fixture with a hidden window starts it without; the programs after keep it.
    (cd "$bin" && WINEDEBUG=-all wine ./wndfixture.exe - 0 0 1 </dev/null >/dev/null 2>&1 &)
    for entry in "${QF_HEAP_LEFT_OUT[@]}"; do
        echo "heap: $1 ${entry%%:*} leaves out ${entry#*:} (see QF_HEAP_LEFT_OUT in script/lib.sh)"
    done
    for exe in "$bin"/*_tests.exe; do
        name=$(basename "$exe" .exe)
        local filter="*"
        for entry in "${QF_HEAP_LEFT_OUT[@]}"; do
            [ "${entry%%:*}" != "$name" ] || filter="*-${entry#*:}"
        done
        qf_heap_counted "$1" "$bin" "$name" --gtest_brief=1 --gtest_color=no \
            "--gtest_filter=$filter"
    done
    for exe in "$bin"/example_*.exe "$bin"/msvcclient_*.exe "$bin"/hallhost.exe; do
        qf_heap_counted "$1" "$bin" "$(basename "$exe" .exe)"
    done
    rm -rf "$bin"
}

# qf_heap_counted PRESET DIR NAME [ARGS...]: one program of qf_heap_run.
#
# Wine's free checking races itself: RtlFreeHeap marks a block dead and fills it with the free
# pattern before it takes the heap's lock, and +heap validates the whole heap under that lock
# on every call of every thread, so another thread can meet a block halfway through a
# legitimate free and report "free block overwritten" or "invalid block tail". A program whose
# tests all passed, or that Wine's assertion on such a block stopped (its exception 80000101),
# and whose only complaints are of those two kinds runs once more; it passes if that run is
# clean, and the first run's complaints are shown either way. A write into freed
# memory that our code makes repeats and fails both runs; one that happens only now and then may
# pass the second, which is the price of a lane that does not fail on the checker's own race.
qf_heap_counted() {
    local preset=$1 dir=$2 name=$3 log result=0 first=""
    shift 3
    log=$(mktemp "$QF_ROOT/build/run.XXXXXX")
    qf_heap_once "$dir" "$name" "$log" "$@" || result=$?
    if { [ $result -eq 0 ] || grep -q -i -E 'exception( code)? (0x)?80000101' "$log"; } &&
        grep -q -E ':(err|warn):heap:' "$log" &&
        ! grep -E ':(err|warn):heap:' "$log" |
            grep -q -v -E 'free block overwritten|invalid block tail'; then
        first=$(grep -E ':(err|warn):heap:' "$log" | sort | uniq -c | head -n 20)
        echo "heap: $preset $name: the heap checker's own race reported (run again):"
        echo "$first"
        result=0
        qf_heap_once "$dir" "$name" "$log" "$@" || result=$?
    fi
    if [ $result -eq 0 ] && ! grep -q -E ':(err|warn):heap:' "$log"; then
        QF_HEAP_PASSED=$((QF_HEAP_PASSED + 1))
        if [ -n "$first" ]; then
            echo "heap: $preset $name: passed on its second run"
        else
            echo "heap: $preset $name: passed"
        fi
    else
        QF_HEAP_FAILED=$((QF_HEAP_FAILED + 1))
        if grep -q -E ':(err|warn):heap:' "$log"; then
            echo "heap: $preset $name: FAILED, the heap complains:"
            grep -E ':(err|warn):heap:' "$log" | sort | uniq -c | head -n 20
        else
            echo "heap: $preset $name: FAILED (exit code $result)"
        fi
        cat "$log"
    fi
    rm -f "$log"
}

# qf_heap_once DIR NAME LOG [ARGS...]: one run of a program under +heap, its output (without
# the allocation trace) in LOG; answers the program's exit code.
qf_heap_once() {
    local dir=$1 name=$2 log=$3
    shift 3
    (cd "$dir" && WINEDEBUG=+heap timeout 300 wine "./$name.exe" "$@" </dev/null 2>&1 |
        LC_ALL=C grep -a -v -F ':trace:heap:' | "$QF_ROOT/script/symbolize" "$dir"
        exit "${PIPESTATUS[0]}") >"$log"
}

# qf_format_check: every C++ file of the tree against .clang-format, with the pinned
# clang-format (each major version formats some constructs its own way), in one call. Lists
# the files that differ; QF_FORMAT_FAILED is their number.
QF_FORMAT_FAILED=0
qf_format_check() {
    local files tool=clang-format-19 report
    command -v $tool >/dev/null 2>&1 || tool=/usr/lib/llvm-19/bin/clang-format
    if ! "$tool" --version 2>/dev/null | grep -q 'version 19\.'; then
        echo "format: clang-format 19 not found: install the Debian package clang-format-19" \
             "(script/bootstrap does)"
        QF_FORMAT_FAILED=1
        return
    fi
    if git -C "$QF_ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        files=$(git -C "$QF_ROOT" ls-files --cached --others --exclude-standard '*.cpp' '*.h')
    else
        files=$(cd "$QF_ROOT" && find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) \
                -print | sed 's|^\./||')
    fi
    # One process for the whole tree; each finding names its file as "FILE:LINE:COL: error".
    report=$(cd "$QF_ROOT" && echo "$files" | xargs "$tool" --dry-run --Werror 2>&1 >/dev/null \
             | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
    for file in $report; do
        echo "format: $file differs from .clang-format (clang-format-19 -i $file)"
        QF_FORMAT_FAILED=$((QF_FORMAT_FAILED + 1))
    done
    echo "format: $(echo "$files" | wc -w) files checked with clang-format 19, $QF_FORMAT_FAILED differ"
}

# qf_lock_check: script/lock-check over the shipped build's compile commands: each lock
# acquisition in src/ deleted in turn must fail that unit's compile with a thread-safety error.
# Counts the acquisitions caught into QF_LOCKCHECK_PASSED, the rest (and any unit of src/ built
# without -Wthread-safety -Werror) into QF_LOCKCHECK_FAILED.
QF_LOCKCHECK_PASSED=0
QF_LOCKCHECK_FAILED=0
qf_lock_check() {
    local log summary
    log=$(mktemp "$QF_ROOT/build/run.XXXXXX")
    "$QF_ROOT/script/lock-check" >"$log" 2>&1 || true
    cat "$log"
    # "lock-check: 40 acquisitions in src/, 38 caught by -Wthread-safety, 2 not"
    summary=$(sed -n 's/^lock-check: [0-9]* acquisitions in src\/, \([0-9]*\) caught by -Wthread-safety, \([0-9]*\) not$/\1 \2/p' "$log")
    if [ -n "$summary" ]; then
        read -r QF_LOCKCHECK_PASSED QF_LOCKCHECK_FAILED <<<"$summary"
    else
        QF_LOCKCHECK_FAILED=1
    fi
    rm -f "$log"
}

# qf_clean_build DIR [COMMIT]: clones COMMIT (HEAD by default) of this repository into DIR,
# fresh, and builds the shipped module and its import libraries there with the shipped preset.
# Uncommitted changes are not part of it.
qf_clean_build() {
    local dir=$1 commit
    commit=$(git -C "$QF_ROOT" rev-parse "${2:-HEAD}")
    rm -rf "$dir"
    mkdir -p "$(dirname "$dir")"
    git clone --quiet --no-checkout "$QF_ROOT" "$dir"
    git -C "$dir" checkout --quiet --detach "$commit"
    echo "building $commit in $dir (log in $dir/build.log)..."
    if ! (cd "$dir" && cmake --preset win32-clang && cmake --build --preset win32-clang -j 8 \
            --target Quenfar quenfar_msvc_implib -- --no-print-directory) >"$dir/build.log" 2>&1; then
        cat "$dir/build.log"
        return 1
    fi
}

# qf_version BUILD_DIR: the project's version as the build's CMake package carries it.
qf_version() {
    sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$1/package/QuenfarConfigVersion.cmake"
}

# qf_stage_sdk SOURCE_DIR BUILD_DIR CHECKED_BUILD_DIR OUT_DIR: what the release archive holds,
# laid out in OUT_DIR (made afresh) from a tree, its win32-clang build and its
# win32-clang-checked build: the installed SDK (DLL, PDB, import libraries, headers, CMake
# package), the map, the checked DLL in bin/checked/ (its DWARF names the lines; its map
# would name the build machine's folders), the client README, the release notes, the client
# guide and the binary contract, and the examples with the sample client modules and the
# client's own toolchain files that build them with the MinGW-w64 compilers.
qf_stage_sdk() {
    local source=$1 build=$2 checked=$3 out=$4 file
    rm -rf "$out"
    cmake --install "$build" --prefix "$out" >/dev/null
    cp "$build/bin/Quenfar.map" "$out/bin/"
    mkdir -p "$out/bin/checked"
    cp "$checked/bin/Quenfar.dll" "$out/bin/checked/"
    cp "$source/SDK-README.md" "$out/README.md"
    cp "$source/RELEASE-NOTES.md" "$out/"
    mkdir -p "$out/docs/examples"
    cp "$source/docs/client-guide.md" "$source/docs/binary-contract.md" "$out/docs/"
    (cd "$source/docs/examples" && find . -type f | LC_ALL=C sort) |
        while read -r file; do
            mkdir -p "$out/docs/examples/$(dirname "$file")"
            cp "$source/docs/examples/$file" "$out/docs/examples/$file"
        done
}

# qf_check_archive ZIP DIR: unpacks ZIP into DIR and checks that every relative link of its
# documents resolves inside it.
qf_check_archive() {
    "$QF_ROOT/script/archive" unpack "$1" "$2" &&
        "$QF_ROOT/script/archive" links "$2"
}

# qf_archive_make PRESET CHECKED_PRESET: the release archive made from the two builds and the
# tree, in build/archive/, before any lane runs programs in their bin folders.
qf_archive_make() {
    local build=$QF_ROOT/build/$1 work=$QF_ROOT/build/archive name
    name=Quenfar-$(qf_version "$build")-win32
    mkdir -p "$work"
    qf_stage_sdk "$QF_ROOT" "$build" "$QF_ROOT/build/$2" "$work/stage/$name"
    rm -f "$work"/*.zip
    "$QF_ROOT/script/archive" zip "$work/stage/$name" "$work/$name.zip"
}

# qf_client_path DIR COMPILER: DIR made afresh as a PATH that holds only what a client of that
# compiler installs: cmake, make and MinGW-w64's tools (its compilers and binutils), and for
# clang clang 19 too (which finds lld 19 beside itself).
qf_client_path() {
    local dir=$1 tool
    rm -rf "$dir"
    mkdir -p "$dir"
    for tool in cmake make /usr/bin/i686-w64-mingw32-*; do
        ln -s "$(command -v "$tool")" "$dir/$(basename "$tool")"
    done
    if [ "$2" = clang ]; then
        ln -s "$(command -v clang-19)" "$dir/clang-19"
        ln -s "$(command -v clang++-19)" "$dir/clang++-19"
    fi
}

# qf_run_examples BIN: runs each example in BIN under Wine, from BIN; its output on a failure.
qf_run_examples() {
    local program failed=0
    for program in "$1"/example_*.exe; do
        if ! (cd "$1" && timeout 60 wine "./$(basename "$program")") >"$program.log" 2>&1; then
            echo "archive: $program failed:"
            cat "$program.log"
            failed=1
        fi
    done
    return $failed
}

# qf_archive_run PRESET CHECKED_PRESET: the archive qf_archive_make made, unpacked (only
# changed files are written), its links checked, its documents and CMake files checked for
# names of the tree that it does not hold, its DLL checked for DWARF, its checked DLL run under
# the checked build's released-object clients, and its examples configured afresh with the
# archive's own toolchain files for GCC and clang 19, each with a PATH of what such a client
# installs (no Wine, and no LLVM for GCC's), against the unpacked package alone, built side by
# side, and run under Wine. Counts into QF_ARCHIVE_PASSED and QF_ARCHIVE_FAILED.
QF_ARCHIVE_PASSED=0
QF_ARCHIVE_FAILED=0
qf_archive_count() {
    if [ "$1" -eq 0 ]; then
        QF_ARCHIVE_PASSED=$((QF_ARCHIVE_PASSED + 1))
        echo "archive: $2: passed"
    else
        QF_ARCHIVE_FAILED=$((QF_ARCHIVE_FAILED + 1))
        echo "archive: $2: FAILED"
    fi
}
# qf_archive_checked CHECKED_DIR CLIENT_BIN RUN_DIR: the archive's checked DLL keeps its DWARF
# (the no-DWARF check is the shipped DLL's alone), and, copied into RUN_DIR beside the stand-in
# client modules, the MinGW client and the MSVC-style client of CLIENT_BIN call a released
# object of every class through every interface and see its dead tables answer.
qf_archive_checked() {
    local checked=$1 bin=$2 run=$3 result client
    result=0
    llvm-readobj-19 --sections "$checked/Quenfar.dll" | grep -q 'Name: .debug_line' || result=1
    qf_archive_count $result "its checked DLL keeps its DWARF, for llvm-symbolizer"
    rm -rf "$run"
    mkdir -p "$run"
    cp "$checked/Quenfar.dll" "$bin/Brenlow.dll" "$bin/dorvane.dll" "$bin/released_object_tests.exe" \
        "$bin/msvcclient_released.exe" "$run/"
    for client in released_object_tests msvcclient_released; do
        result=0
        (cd "$run" && wine "./$client.exe") >"$run/$client.log" 2>&1 </dev/null || result=1
        grep -E '^(\[  PASSED|\[  FAILED|\[       OK|released )' "$run/$client.log" |
            sed 's/^/archive:   /'
        [ $result -eq 0 ] || cat "$run/$client.log"
        qf_archive_count $result "its checked DLL's dead tables answer for every class ($client)"
    done
}

qf_archive_run() {
    local work=$QF_ROOT/build/archive name root result pids compiler log entry build named
    name=Quenfar-$(qf_version "$QF_ROOT/build/$1")-win32
    result=0
    qf_check_archive "$work/$name.zip" "$work/unpacked" || result=1
    qf_archive_count $result "unpacked, its documents' links resolve inside it"
    root=$work/unpacked/$name
    result=0
    "$QF_ROOT/script/archive" names "$root" "$QF_ROOT" || result=1
    qf_archive_count $result "its documents and CMake files name nothing of the tree it lacks"
    result=0
    cmake -DQF_CHECK=no_dwarf -DQF_DLL="$root/bin/Quenfar.dll" \
        -DQF_READOBJ="$(command -v llvm-readobj-19)" \
        -P "$QF_ROOT/tests/pe/CheckPe.cmake" || result=1
    qf_archive_count $result "its DLL carries no DWARF"
    qf_archive_checked "$root/bin/checked" "$QF_ROOT/build/$2/bin" "$work/checked"
    pids=()
    for compiler in gcc clang; do
        local toolchain=i686-w64-mingw32
        [ "$compiler" = gcc ] || toolchain=i686-w64-mingw32-clang
        log=$work/examples-$compiler.log
        build=$work/examples-$compiler
        rm -rf "$build"
        qf_client_path "$work/path-$compiler" $compiler
        (env -i HOME="$HOME" LANG=C PATH="$work/path-$compiler" \
            cmake -S "$root/docs/examples" -B "$build" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_PREFIX_PATH="$root" \
            -DCMAKE_TOOLCHAIN_FILE="$root/docs/examples/toolchains/$toolchain.cmake" &&
            env -i HOME="$HOME" LANG=C PATH="$work/path-$compiler" \
                cmake --build "$build" -j 4) >"$log" 2>&1 &
        pids+=("$compiler:$!")
    done
    for entry in "${pids[@]}"; do
        compiler=${entry%%:*}
        build=$work/examples-$compiler
        result=0
        wait "${entry#*:}" || result=1
        [ $result -eq 0 ] || cat "$work/examples-$compiler.log"
        qf_archive_count $result "examples configured and built with $compiler, PATH holding only $(
            [ $compiler = gcc ] && echo "cmake, make and MinGW-w64" ||
                echo "cmake, make, MinGW-w64 and clang 19")"
        if [ $result -eq 0 ]; then
            # The cache's entries and values, without CMake's comments.
            named=$(grep -v -e '^#' -e '^//' "$build/CMakeCache.txt" | grep -i -e wine \
                $([ $compiler = gcc ] && echo "-e llvm") || true)
            result=0
            if [ -n "$named" ]; then
                echo "$named"
                result=1
            fi
            qf_archive_count $result "the $compiler examples' CMake cache names no Wine$(
                [ $compiler = gcc ] && echo " or LLVM")"
            result=0
            qf_run_examples "$build/bin" || result=1
            qf_archive_count $result "examples built with $compiler run under Wine"
        fi
    done
}
