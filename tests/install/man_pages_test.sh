#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages render without a warning from man, and every subcommand and option that a
# program's --help lists (its own and every subcommand's, all the way down) appears in bold in
# the page's source, so that the pages cannot drift from the programs.
# Arguments: the built pages' folder, the page sources' folder, then PAGE=PROGRAM pairs.
set -euo pipefail
built=$1
sources=$2
shift 2
failures=0
fail() {
    echo "$*"
    failures=$((failures + 1))
}

# The "Subcommands:" section of one help, one line per subcommand: its name, then its aliases
# (help lists them as "filesystem, fs"); and the option names of its "Options:" section.
subcommands_of() {
    awk '/^[A-Za-z]+:$/ {section = $0; next}
         section == "Subcommands:" && /^  [^ ]/ {
             line = substr($0, 3)
             sub(/  .*/, "", line)
             gsub(/, */, " ", line)
             print line
         }' <<<"$1"
}
options_of() {
    awk '/^[A-Za-z]+:$/ {section = $0; next}
         section == "Options:" && /^  -/ {
             split($1, names, ",")
             for (i in names) if (names[i] ~ /^-/) print names[i]
         }' <<<"$1"
}

# check_command PAGE_SOURCE PROGRAM WORDS...: the command of WORDS and everything below it.
check_command() {
    local source=$1 program=$2
    shift 2
    if [ $# -gt 4 ]; then
        fail "$(basename "$source"): commands nest deeper than four words: $*"
        return
    fi
    local help
    # A command word that the program does not take would show another command's help; stop
    # there instead of walking that help again.
    if ! help=$("$program" "$@" --help 2>&1); then
        fail "$(basename "$source"): \"$*\" --help fails"
        return
    fi
    if [ $# -gt 0 ] && ! grep -qF -e "*$*" "$source"; then
        fail "$(basename "$source"): command \"$*\" is not described"
    fi
    local option
    while IFS= read -r option; do
        grep -qF -e "*$option*" "$source" ||
            fail "$(basename "$source"): option $option of \"${*:-$(basename "$program")}\" is not described"
    done < <(options_of "$help")
    local sub aliases alias
    while read -r sub aliases; do
        for alias in $aliases; do
            grep -qF -e "*$* $alias" -e "*$alias" "$source" ||
                fail "$(basename "$source"): alias $alias of \"$* $sub\" is not described"
        done
        check_command "$source" "$program" "$@" "$sub"
    done < <(subcommands_of "$help")
}

for pair in "$@"; do
    page=${pair%%=*}
    program=${pair#*=}
    rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$built/$page.gz" 2>"$built/$page.warnings") ||
        fail "$page: man -l failed"
    [ -s "$built/$page.warnings" ] && fail "$page: man warns: $(cat "$built/$page.warnings")"
    grep -q '^NAME' <<<"$rendered" || fail "$page: rendered without a NAME section"
    [ "$program" = "-" ] || check_command "$sources/$page.scd" "$program"
done
[ "$failures" -eq 0 ] || { echo "$failures problems in the manual pages"; exit 1; }
echo "manual pages: rendered, and every command and option described"
