#!/usr/bin/env bash
# ./tools/test-all.sh [STAGE...]
#
# Runs the test stages in tools/ci/stages/ in order, each in a shell of its
# own: all of them, or the ones named (by number, name or both: 45,
# windows64, 45-windows64). Each stage installs the packages it needs and
# builds what it uses, so any one of them runs alone on a fresh machine.
# A failed stage does not stop the run: the later stages still run, the
# run ends with a table of every stage, its result and its time, and exits
# non-zero if any failed. Last, the checkout is checked to be as the run
# found it: no file written or changed outside build/ (ignored files
# included). The build logs are in build/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=(tools/ci/stages/*.sh)
chosen=()
if [ $# -eq 0 ]; then
  chosen=("${stages[@]}")
fi
for wanted in "$@"; do
  found=
  for stage in "${stages[@]}"; do
    name=$(basename "$stage" .sh)
    if [ "$wanted" = "$name" ] || [ "$wanted" = "${name%%-*}" ] || [ "$wanted" = "${name#*-}" ]; then
      chosen+=("$stage")
      found=1
    fi
  done
  if [ -z "$found" ]; then
    echo "$0: no stage $wanted; the stages are:" >&2
    for stage in "${stages[@]}"; do echo "  $(basename "$stage" .sh)" >&2; done
    exit 2
  fi
done

# What the checkout holds outside build/, tracked, untracked and ignored:
# each file that differs from the last commit, or that git does not track,
# with what it holds, so that a file the run writes again shows even when
# it was changed or new before the run.
tree_state() {
  local entry path
  git status --porcelain -z --ignored --untracked-files=all -- . ':(exclude)build' 2>/dev/null |
    while IFS= read -r -d '' entry; do
      # A rename or copy is followed by the path it came from.
      case $entry in R* | C*) IFS= read -r -d '' _ ;; esac
      path=${entry:3}
      if [ -f "$path" ]; then
        printf '%s %s\n' "$entry" "$(git hash-object --no-filters -- "$path")"
      else
        printf '%s\n' "$entry"
      fi
    done || true  # outside a git checkout there is nothing to compare
}
tree_before=$(tree_state)

start=$SECONDS
rows=()
failed=()
for stage in "${chosen[@]}"; do
  name=$(basename "$stage" .sh)
  echo
  echo "==== $name"
  stage_start=$SECONDS
  if bash -euo pipefail "$stage"; then
    result=passed
    echo "==== $name: passed in $((SECONDS - stage_start)) s"
  else
    result=FAILED
    failed+=("$name")
    echo
    echo "==== $name FAILED after $((SECONDS - stage_start)) s"
    echo "==== run it alone: ./tools/test-all.sh ${name%%-*}   (build logs: build/logs/)"
  fi
  rows+=("$(printf '%-18s %-7s %5d s' "$name" "$result" $((SECONDS - stage_start)))")
done

tree_after=$(tree_state)
if [ "$tree_after" != "$tree_before" ]; then
  failed+=(checkout)
  rows+=("$(printf '%-18s %-7s' checkout FAILED)")
  echo
  echo "==== the run left files in the checkout outside build/ (+ new or changed, - gone):"
  diff <(printf '%s\n' "$tree_before") <(printf '%s\n' "$tree_after") | grep -E '^[<>] .+' |
    sed -e 's/^>/+/' -e 's/^</-/' || true
fi

echo
printf '%s\n' "${rows[@]}"
echo "$((SECONDS - start)) s in all"
stage_failures=0
for name in "${failed[@]}"; do [ "$name" = checkout ] || stage_failures=$((stage_failures + 1)); done
echo "stages: $((${#chosen[@]} - stage_failures)) passed, $stage_failures failed"
[ ${#failed[@]} -eq 0 ]
