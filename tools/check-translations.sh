#!/usr/bin/env bash
# Fails when a translation file of the desktop program is behind its sources. Each file is compared with
# a fresh extraction from its folder's sources, made in a temporary copy.
# - Chinese (NAME_zh_CN.ts): a text that has no translation yet, a translation whose source text is
#   gone, or a text the sources hold that the file lacks.
# - English (NAME_en.ts): a translation whose source text is gone, or a text the sources hold that the
#   file lacks. Its other texts stay untranslated on purpose: English shows the source text, and only
#   the texts whose English differs from their key (identifiers, plural forms) carry a translation.
#   tools/check-translations.sh [LUPDATE]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
lupdate="${1:-$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

messages() { grep -c '<message' "$1" || true; }

status=0
while IFS= read -r ts; do
  folder="$(dirname "$(dirname "$ts")")"
  copy="$scratch/$(basename "$ts")"
  cp "$ts" "$copy"
  # The same options as the build's update_translations target, but keeping what vanished, to report it.
  "$lupdate" -silent -locations none -source-language en -extensions cpp,h -I "$root/src" "$folder" -ts "$copy" >/dev/null
  if [[ "$ts" == *_zh_CN.ts ]]; then
    stale='type="(unfinished|vanished|obsolete)"'
  else
    stale='type="(vanished|obsolete)"'
    if [[ "$(messages "$ts")" != "$(messages "$copy")" ]]; then
      echo "${ts#"$root"/}: the sources hold texts the file lacks (or the other way round)" >&2
      status=1
      continue
    fi
  fi
  for file in "$ts" "$copy"; do
    count="$(grep -c -E "$stale" "$file" || true)"
    if [[ "$count" != 0 ]]; then
      what="$([[ "$file" == "$ts" ]] && echo "in the file" || echo "after extracting from the sources")"
      echo "${ts#"$root"/}: $count texts untranslated or stale $what" >&2
      grep -B3 -E "$stale" "$file" | grep '<source>' | head -5 >&2 || true
      status=1
      break
    fi
  done
done < <(find "$root/src" "$root/tools" -path '*/translations/*.ts' | sort)

[[ $status == 0 ]] && echo "Every translation file is up to date, and every Chinese translation is complete."
exit $status
