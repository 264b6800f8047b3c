# The decisions tools/setup takes, kept apart so that tools/check-setup can try them without
# touching the machine. Sourced, not run.

# Major version of a "v20.1.0" or "9.8.1" answer; empty when there is none.
major_version() {
    local v=${1#v}
    v=${v%%.*}
    [[ $v =~ ^[0-9]+$ ]] && echo "$v"
}

# True when node and npm on the PATH run and are new enough for `npm ci`.
node_tools_work() {
    local node npm
    node=$(major_version "$(node --version 2>/dev/null)") || return 1
    npm=$(major_version "$(npm --version 2>/dev/null)") || return 1
    [ "$node" -ge 18 ] && [ "$npm" -ge 9 ]
}

# Reads apt-get's simulated install (-s) and prints every package it would remove or downgrade.
harmful_changes() {
    local line name old new
    local removal='^Remv ([^ ]+)' upgrade='^Inst ([^ ]+) \[([^]]+)\] \(([^ ]+)'
    while IFS= read -r line; do
        if [[ $line =~ $removal ]]; then
            echo "${BASH_REMATCH[1]} (removed)"
        elif [[ $line =~ $upgrade ]]; then
            name=${BASH_REMATCH[1]} old=${BASH_REMATCH[2]} new=${BASH_REMATCH[3]}
            if dpkg --compare-versions "$new" lt "$old"; then
                echo "$name (downgraded from $old to $new)"
            fi
        fi
    done <<<"$1"
}

# Stops setup, naming the packages, when apt's plan would take away anything the machine has.
refuse_harmful_plan() {
    local harmful
    harmful=$(harmful_changes "$1")
    [ -z "$harmful" ] && return 0
    {
        echo "setup: installing the packages would change what this machine already has:"
        sed 's/^/  /' <<<"$harmful"
        echo "setup: nothing was installed. Resolve the conflict by hand and run setup again."
    } >&2
    exit 1
}
