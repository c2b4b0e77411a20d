#!/usr/bin/env bash
# Compiles the public headers the way clients include them: each header alone, and Quenfar.h
# in the orders and settings a Windows client uses, for every language standard a client may
# build with. Syntax only, so the whole matrix stays fast. One line per failing case.
# CASES names the Quenfar.h cases to compile (all of them when not given): a target without
# the Windows SDK's headers takes only those that include no <windows.h>.
#
#   check-headers.sh "CXX [FLAGS]" INCLUDE_DIR WORK_DIR [CASES]
set -uo pipefail
cxx=$1
include=$2
work=$3
standards="c++98 c++11 c++14 c++17 c++20"
flags="-fsyntax-only -Wall -Wextra -pedantic -Werror"

rm -rf "$work"
mkdir -p "$work"

# What a client does with the headers: qualified names, a job derived from the helper base (a
# template is only checked in full when it is instantiated), both ways of reaching CreateObject,
# and a pool call that the SDK's AddJob macro would rename.
use_sdk() {
    cat <<'EOF'
namespace client {
struct Job : quenfar::TThreadWorkerImpl<Job> {
    quenfar::I32 DoWork(quenfar::U32 param) { return SendNotice(param, RunningThreadId()); }
};
struct Finder : quenfar::IProcWndCallBack {
    quenfar::I32 OnProcWnd(HWND window) { return window != 0 ? 1 : 0; }
};
inline quenfar::I32 Queue(quenfar::IThreadPool* pool, quenfar::IThreadWorkerCallBack* callback) {
    return pool->AddJob(new Job, 7, 1, callback);
}
inline quenfar::IThreadPool* Loaded(quenfar::CreateObjectProc create) {
    return static_cast<quenfar::IThreadPool*>(create(quenfar::kThreadPoolClass));
}
inline quenfar::IObject* Linked() { return quenfar::CreateObject(quenfar::kShortCutManagerClass); }
inline bool IsNotice(quenfar::U32 message) { return message == quenfar::WM_THREADPOOL_NOTIFY; }
} // namespace client
EOF
}

# The helper base is compiled into every client and into the module: whichever compiler built
# a job, its fields stay where they were, the table pointer and then a word each for the pool,
# the callback and the thread ID. Names in an explicit instantiation escape access checks,
# which lets the private fields be named; a wrong place fails as an undefined template.
layout_checks() {
    cat <<'EOF'
#include <stddef.h>
namespace layout {
template <unsigned long Actual, unsigned long Expected> struct Is;
template <unsigned long N> struct Is<N, N> {};
typedef quenfar::TThreadWorkerImpl<client::Job> Impl;
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
template struct Is<sizeof(Impl), 16>;
template struct Is<offsetof(Impl, pool_), 4>;
template struct Is<offsetof(Impl, callback_), 8>;
template struct Is<offsetof(Impl, threadId_), 12>;
} // namespace layout
EOF
}

# in_order NAME: Quenfar.h and <windows.h>, the SDK first when NAME says "before".
in_order() {
    case $1 in
    *before*) printf '%s\n' '#include "quenfar/Quenfar.h"' '#include <windows.h>' ;;
    *) printf '%s\n' '#include <windows.h>' '#include "quenfar/Quenfar.h"' ;;
    esac
}

# case NAME: the source of Quenfar.h used in one client-like way.
case_source() {
    case $1 in
    alone)
        echo '#include "quenfar/Quenfar.h"'
        # Only HWND is needed from the SDK: no min/max macros, no <windows.h> behind the client's back.
        echo '#if defined(min) || defined(max) || defined(_INC_WINDOWS) || defined(_WINDOWS_)'
        echo '#error Quenfar.h pulled in <windows.h>'
        echo '#endif'
        use_sdk
        ;;
    layout)
        echo '#include "quenfar/Quenfar.h"'
        use_sdk
        layout_checks
        ;;
    before-windows | after-windows)
        in_order "$1"
        use_sdk
        ;;
    after-lean-windows)
        echo '#define WIN32_LEAN_AND_MEAN'
        echo '#include <windows.h>'
        echo '#include "quenfar/Quenfar.h"'
        use_sdk
        ;;
    unicode-before-windows | unicode-after-windows)
        echo '#define UNICODE'
        echo '#define _UNICODE'
        in_order "$1"
        use_sdk
        ;;
    nominmax-after-windows)
        echo '#define NOMINMAX'
        echo '#include <windows.h>'
        echo '#include "quenfar/Quenfar.h"'
        echo '#include <algorithm>'
        use_sdk
        echo 'inline int Larger(int a, int b) { return std::max(a, b); }'
        ;;
    no-strict-before-windows | no-strict-after-windows)
        echo '#define NO_STRICT'
        in_order "$1"
        use_sdk
        ;;
    client-names)
        # A client's own names: a typedef of the same name, and macros that the headers
        # must neither break on nor swallow.
        echo '#include <windows.h>'
        echo 'typedef unsigned long U32;'
        echo '#define I32 long'
        echo '#define WM_THREADPOOL_NOTIFY (WM_USER + 500)'
        echo '#include "quenfar/Quenfar.h"'
        echo 'U32 ClientValue() { return 0UL; }'
        echo 'I32 ClientResult() { return 0L; }'
        echo 'char notice_is_1524[WM_THREADPOOL_NOTIFY == 1524 ? 1 : -1];'
        echo 'inline quenfar::U32 Version(quenfar::IObject* object) { return object->GetVersion(); }'
        ;;
    using-directive)
        # A client that prefers the names unqualified, beside everything of a plain <windows.h>.
        echo '#include <windows.h>'
        echo '#include "quenfar/Quenfar.h"'
        echo 'using namespace quenfar;'
        echo 'inline I32 Queue(IThreadPool* pool, IThreadWorker* job) { return pool->AddJob(job, 0, 0, 0); }'
        echo 'inline IObject* Directory() { return CreateObject(kGlobalInterfaceManagerClass); }'
        ;;
    esac
}

cases=${4:-"alone layout before-windows after-windows after-lean-windows unicode-before-windows
unicode-after-windows nominmax-after-windows no-strict-before-windows no-strict-after-windows
client-names using-directive"}

: >"$work/jobs"
for header in "$include"/quenfar/*.h; do
    # A target without the Windows SDK's headers also leaves out a header that needs them.
    if [ -n "${4:-}" ] && grep -q '^#include <windows.h>' "$header"; then
        continue
    fi
    name=$(basename "$header" .h)
    echo "#include \"quenfar/$name.h\"" >"$work/header-$name.cpp"
    for std in $standards; do echo "header-$name $std" >>"$work/jobs"; done
done
for name in $cases; do
    case_source "$name" >"$work/order-$name.cpp"
    for std in $standards; do echo "order-$name $std" >>"$work/jobs"; done
done

# One compile per line of jobs; a failure leaves its log beside the source.
export cxx include work flags
xargs -P 4 -L 1 bash -c '
    log="$work/$0.$1.log"
    if ! $cxx $flags -std=$1 -I"$include" "$work/$0.cpp" >"$log" 2>&1; then
        echo "FAIL $0 -std=$1: $(grep -m1 -E "error|#error" "$log")"
    fi' <"$work/jobs" >"$work/failures"

sort "$work/failures"
total=$(wc -l <"$work/jobs")
failed=$(wc -l <"$work/failures")
echo "$((total - failed)) of $total header cases compile"
[ "$failed" -eq 0 ]
