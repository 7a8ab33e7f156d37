# SPDX-License-Identifier: MIT
# fish completion for poolbridge(1). Pool and filesystem names are asked of the daemon through
# the client's own JSON lists; when no daemon answers, names are simply not offered.

# The command words typed so far, without the options.
function __poolbridge_words
    set -l words (commandline -opc)
    set -e words[1]
    set -l skip 0
    for word in $words
        if test $skip = 1
            set skip 0
        else if contains -- $word --timeout --textfile
            set skip 1
        else if not string match -q -- '-*' $word
            echo $word
        end
    end
end

# True when the command words are exactly the arguments (fs counts as filesystem).
function __poolbridge_at
    set -l words (__poolbridge_words | string replace -r '^fs$' filesystem)
    test (count $words) = (count $argv); and test "$words" = "$argv"
end

# True when the command is $argv[1] $argv[2] with exactly $argv[3] arguments given (or at
# least that many, when $argv[4] is "or-more").
function __poolbridge_argument
    set -l words (__poolbridge_words | string replace -r '^fs$' filesystem)
    test "$words[1] $words[2]" = "$argv[1] $argv[2]"; or return 1
    set -l given (math (count $words) - 2)
    test $given = $argv[3]; or begin
        test "$argv[4]" = or-more; and test $given -ge $argv[3]
    end
end

# Pool names (pools), or the filesystem names of the pool named third (filesystems).
function __poolbridge_names
    set -l pool ""
    test $argv[1] = filesystems; and set pool (__poolbridge_words)[3]
    set -l list pool
    test $argv[1] = filesystems; and set list filesystem
    set -l program (commandline -opc)[1]
    timeout 3 $program --json $list list 2>/dev/null | awk -v kind=$argv[1] -v pool="$pool" '
        function text(line) {
            sub(/^ *"[a-z_]+": "/, "", line); sub(/",?$/, "", line)
            gsub(/\\\\"/, "\"", line); gsub(/\\\\\\\\/, "\\\\", line)
            return line
        }
        /^    \{/ { owner = "" }
        /^      "pool": "/ { owner = text($0) }
        /^      "name": "/ { name = text($0); if (name != "" && (kind == "pools" || owner == pool)) print name }'
end

complete -c poolbridge -f
complete -c poolbridge -s h -l help -d 'Print the help and exit'
complete -c poolbridge -l json -d 'Print one JSON document'
complete -c poolbridge -s v -l verbose -d 'On failure, print the whole error chain'
complete -c poolbridge -l timeout -x -d 'Seconds to wait for each answer'
complete -c poolbridge -l version -d 'Print the client and daemon versions'
complete -c poolbridge -l textfile -r -F -n '__poolbridge_at metrics' -d 'Write to this file atomically'

complete -c poolbridge -n '__poolbridge_at' -a daemon -d 'The Stratis daemon'
complete -c poolbridge -n '__poolbridge_at' -a pool -d 'Pools'
complete -c poolbridge -n '__poolbridge_at' -a 'filesystem fs' -d 'Filesystems of pools'
complete -c poolbridge -n '__poolbridge_at' -a blockdev -d 'Block devices of pools'
complete -c poolbridge -n '__poolbridge_at' -a uuid -d 'Print a Stratis UUID as a dashed GUID'
complete -c poolbridge -n '__poolbridge_at' -a metrics -d 'Print Prometheus metrics'
complete -c poolbridge -n '__poolbridge_at daemon' -a version
complete -c poolbridge -n '__poolbridge_at pool' -a 'list create add-data add-cache rename destroy'
complete -c poolbridge -n '__poolbridge_at filesystem' -a 'list create snapshot rename destroy'
complete -c poolbridge -n '__poolbridge_at blockdev' -a list

for command in 'pool add-data' 'pool add-cache' 'pool rename' 'pool destroy' 'filesystem list' \
        'filesystem create' 'filesystem snapshot' 'filesystem rename' 'filesystem destroy' 'blockdev list'
    complete -c poolbridge -n "__poolbridge_argument $command 0" -a '(__poolbridge_names pools)'
end
for command in 'filesystem snapshot' 'filesystem rename'
    complete -c poolbridge -n "__poolbridge_argument $command 1" -a '(__poolbridge_names filesystems)'
end
complete -c poolbridge -n '__poolbridge_argument filesystem destroy 1 or-more' \
    -a '(__poolbridge_names filesystems)'
for command in 'pool create' 'pool add-data' 'pool add-cache'
    complete -c poolbridge -n "__poolbridge_argument $command 1 or-more" -F
end
