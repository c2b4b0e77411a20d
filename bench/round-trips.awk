# Reads a trace of WINEDEBUG=+server,+debugstr (the wineserver's requests and the bench's
# debugger lines, in one stream) and counts, by name, the requests of the bench process between
# the marks "round trips: begin CASE JOBS" and "round trips: end CASE JOBS". Prints per job the
# pool's figures beside the system pool's, in the harness's columns; the pool's total must not
# exceed the peer's.
BEGIN {
    shownCount = split("send_message get_message select release_semaphore set_queue_mask", shown, " ")
    main = ""
    creations = 0
    counting = ""
}

# The bench's threads: the one that writes the marks, and every thread that one of them starts in
# its own process. Thread IDs are reused, so each creation decides afresh.
function created(parent, child) {
    if (main == "") {
        createdParent[++creations] = parent
        createdChild[creations] = child
    } else if (parent in own) {
        own[child] = 1
    } else {
        delete own[child]
    }
}

function mark(text, tid,    fields, i) {
    split(text, fields, " ")
    if (main == "") {
        main = tid
        own[main] = 1
        for (i = 1; i <= creations; ++i)
            created(createdParent[i], createdChild[i])
    }
    if (fields[3] == "begin") {
        counting = fields[4]
    } else if (fields[3] == "end" && counting == fields[4]) {
        jobs[counting] = fields[5] + 0
        counting = ""
    }
}

function row(name, ours, peer, target,    ratio, verdict, targetText) {
    ratio = peer > 0 ? ours / peer : 0
    targetText = "-"
    verdict = ""
    if (target > 0) {
        targetText = sprintf("<=%.2fx", target)
        verdict = ratio <= target ? "ok" : "MISSED"
        missed += ratio <= target ? 0 : 1
    }
    printf "%-66s %12.2f %12.2f %-9s %7.2fx %9s  %s\n", name, ours, peer, "req/job", ratio, targetText, verdict
}

{
    # A mark may share a line with the start of a trace line written at the same moment.
    if (match($0, /[0-9a-f]+:warn:debugstr:OutputDebugStringA "round trips: [a-z]+ [a-z]+ [0-9]+/)) {
        text = substr($0, RSTART, RLENGTH)
        mark(substr(text, index(text, "\"") + 1), substr(text, 1, index(text, ":") - 1))
        next
    }
    # A request: "0024: select( flags=2, ... )"; its reply is "0024: select() = 0 { ... }".
    if (match($0, /^[0-9a-f]+: [a-z_0-9]+\( /)) {
        tid = substr($0, 1, index($0, ":") - 1)
        name = substr($0, length(tid) + 3, RLENGTH - length(tid) - 4)
        if (name == "new_thread")
            starting[tid] = index($0, "process=ffffffff") > 0
        if (counting != "" && (tid in own)) {
            count[counting, name]++
            total[counting]++
        }
        next
    }
    if (match($0, /^[0-9a-f]+: new_thread\(\) = 0 \{ tid=[0-9a-f]+/)) {
        text = substr($0, RSTART, RLENGTH)
        tid = substr(text, 1, index(text, ":") - 1)
        if (starting[tid])
            created(tid, substr(text, index(text, "tid=") + 4))
    }
}

END {
    printf "-- thread pool, wineserver requests per job (%d jobs with callback, traced run)\n", jobs["pool"]
    if (!jobs["pool"] || !jobs["peer"]) {
        print "requests per job: a case left no marks in the trace"
        print "1 target(s) missed"
        exit 1
    }
    row("requests per job, pool vs TrySubmitThreadpoolCallback + 4 posts",
        total["pool"] / jobs["pool"], total["peer"] / jobs["peer"], 1.0)
    for (i = 1; i <= shownCount; ++i) {
        name = shown[i]
        row("  " name, count["pool", name] / jobs["pool"], count["peer", name] / jobs["peer"], 0)
        shownPool += count["pool", name]
        shownPeer += count["peer", name]
    }
    row("  others", (total["pool"] - shownPool) / jobs["pool"],
        (total["peer"] - shownPeer) / jobs["peer"], 0)
    printf "%d target(s) missed\n", missed
}
