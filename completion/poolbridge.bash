# SPDX-License-Identifier: MIT
# bash completion for poolbridge(1). Pool and filesystem names are asked of the daemon through
# the client's own JSON lists; when no daemon answers, names are simply not offered.

# _poolbridge_names PROGRAM KIND [POOL]: the pool names (KIND pools) or the filesystem names of
# POOL (KIND filesystems), one a line. Keys of list entries stand six blanks in.
_poolbridge_names() {
    local program=$1 kind=$2 pool=${3-}
    local list
    case $kind in
        pools) list=pool ;;
        filesystems) list=filesystem ;;
    esac
    timeout 3 "$program" --json "$list" list 2>/dev/null | awk -v kind="$kind" -v pool="$pool" '
        function text(line) {
            sub(/^ *"[a-z_]+": "/, "", line)
            sub(/",?$/, "", line)
            gsub(/\\"/, "\"", line)
            gsub(/\\\\/, "\\", line)
            return line
        }
        /^    \{/ { owner = "" }
        /^      "pool": "/ { owner = text($0) }
        /^      "name": "/ {
            name = text($0)
            if (name != "" && (kind == "pools" || owner == pool)) print name
        }'
}

# _poolbridge_offer_names PROGRAM KIND [POOL]: COMPREPLY from the names that start with $cur.
_poolbridge_offer_names() {
    local name
    while IFS= read -r name; do
        [[ $name == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
    done < <(_poolbridge_names "$@")
}

_poolbridge() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local program=${COMP_WORDS[0]}
    local options="--help -h --json --verbose -v --timeout --version"
    COMPREPLY=()

    case $prev in
        --timeout) return 0 ;;
        --textfile)
            COMPREPLY=($(compgen -f -- "$cur"))
            return 0
            ;;
    esac

    # The command words and arguments before the cursor, without the options.
    local words=() i word ended=""
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -z $ended ]]; then
            case $word in
                --) ended=1; continue ;;
                --timeout | --textfile) ((i++)); continue ;;
                -*) continue ;;
            esac
        fi
        words+=("$word")
    done

    if [[ -z $ended && $cur == -* ]]; then
        [[ ${words[0]-} == metrics ]] && options+=" --textfile"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi

    local group=${words[0]-} command=${words[1]-}
    [[ $group == fs ]] && group=filesystem
    case ${#words[@]} in
        0)
            COMPREPLY=($(compgen -W "daemon pool filesystem fs blockdev uuid metrics" -- "$cur"))
            return 0
            ;;
        1)
            case $group in
                daemon) COMPREPLY=($(compgen -W "version" -- "$cur")) ;;
                pool) COMPREPLY=($(compgen -W "list create add-data add-cache rename destroy" -- "$cur")) ;;
                filesystem) COMPREPLY=($(compgen -W "list create snapshot rename destroy" -- "$cur")) ;;
                blockdev) COMPREPLY=($(compgen -W "list" -- "$cur")) ;;
            esac
            return 0
            ;;
    esac

    # The position of the word being completed among the command's arguments, from 1.
    local position=$((${#words[@]} - 1))
    case "$group $command" in
        "pool create")
            ((position > 1)) && COMPREPLY=($(compgen -f -- "$cur"))
            ;;
        "pool add-data" | "pool add-cache")
            if ((position == 1)); then
                _poolbridge_offer_names "$program" pools
            else
                COMPREPLY=($(compgen -f -- "$cur"))
            fi
            ;;
        "pool rename" | "pool destroy" | "filesystem list" | "filesystem create" | "blockdev list")
            ((position == 1)) && _poolbridge_offer_names "$program" pools
            ;;
        "filesystem snapshot" | "filesystem rename")
            if ((position == 1)); then
                _poolbridge_offer_names "$program" pools
            elif ((position == 2)); then
                _poolbridge_offer_names "$program" filesystems "${words[2]}"
            fi
            ;;
        "filesystem destroy")
            if ((position == 1)); then
                _poolbridge_offer_names "$program" pools
            else
                _poolbridge_offer_names "$program" filesystems "${words[2]}"
            fi
            ;;
    esac
    return 0
}
complete -F _poolbridge poolbridge
