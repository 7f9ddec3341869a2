#!/usr/bin/env bash
# Fails when a Chinese translation file of the desktop program is behind its sources: a text that has no
# translation yet, a translation whose source text is gone, or a text the sources hold that the file lacks.
# Each file is compared with a fresh extraction from its folder's sources, made in a temporary copy.
#   tools/check-translations.sh [LUPDATE]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
lupdate="${1:-$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

status=0
while IFS= read -r ts; do
  folder="$(dirname "$(dirname "$ts")")"
  copy="$scratch/$(basename "$ts")"
  cp "$ts" "$copy"
  # The same options as the build's update_translations target, but keeping what vanished, to report it.
  "$lupdate" -silent -locations none -source-language en -extensions cpp,h -I "$root/src" "$folder" -ts "$copy" >/dev/null
  for file in "$ts" "$copy"; do
    count="$(grep -c -E 'type="(unfinished|vanished|obsolete)"' "$file" || true)"
    if [[ "$count" != 0 ]]; then
      what="$([[ "$file" == "$ts" ]] && echo "in the file" || echo "after extracting from the sources")"
      echo "${ts#"$root"/}: $count texts untranslated or stale $what" >&2
      grep -B3 -E 'type="(unfinished|vanished|obsolete)"' "$file" | grep '<source>' | head -5 >&2 || true
      status=1
      break
    fi
  done
done < <(find "$root/src" "$root/tools" -path '*/translations/*_zh_CN.ts' | sort)

[[ $status == 0 ]] && echo "Every Chinese translation is complete."
exit $status
