#!/usr/bin/env bash
# Checks the generated man pages and bash completion against the program they describe: every
# command and every option that `sundrel-cli ... --help` prints appears in the man page and in
# the completion, the pages render without a warning, and the completion loads in bash.
#
#   check-cli-docs.sh SUNDREL_CLI DOCS_DIR
set -euo pipefail
cli=$1
docs=$2
fail() { echo "check-cli-docs: $*" >&2; exit 1; }

man_text=$(MANWIDTH=200 man -l -Tutf8 "$docs/sundrel-cli.1" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g')
completion="$docs/sundrel-cli.bash-completion"
completion_text=$(<"$completion")
# Bash pattern tests instead of one grep per word: the loops below run for every option.
has_word() { [[ " $2 " =~ [[:space:]\'\(]$1[[:space:]\'\)] ]]; }
commands=$("$cli" --help | sed -n 's/^  \([a-z][a-z-]*\)  .*/\1/p')
[ -n "$commands" ] || fail "no commands in sundrel-cli --help"
for command in "" $commands; do
  for option in $("$cli" $command --help | grep -oE '(^|[ ,])--[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
    [[ "$man_text" == *"$option"* ]] || fail "the man page lacks $option (${command:-global})"
    has_word "$option" "$completion_text" || fail "the completion lacks $option (${command:-global})"
  done
  [ -z "$command" ] && continue
  [[ "$man_text" == *"$command"* ]] || fail "the man page lacks the command $command"
done
for key in $("$cli" --no-config settings --list | sed -n 's/^\([A-Za-z0-9]*\)=.*/\1/p'); do
  has_word "$key" "$completion_text" || fail "the completion lacks the setting $key"
done
for page in "$docs"/*.1; do
  warnings=$(MANWIDTH=80 man --warnings -l -Tutf8 "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
done
bash -c "source '$completion' && complete -p sundrel-cli >/dev/null" ||
  fail "the completion does not register for sundrel-cli"
echo "check-cli-docs: the man pages and the completion match sundrel-cli --help"
