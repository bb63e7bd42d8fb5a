#!/usr/bin/env bash
# Every relative link of the pages copied beside a program (its doc/ folder)
# leads to a file that was copied there too: the About tab opens these pages
# where the program lies, far from the source tree.
# Usage: doc_links_test.sh DOC_FOLDER
set -u
doc=$1
[ -f "$doc/README.md" ] || { echo "FAILED: no README.md in $doc"; exit 1; }
broken=0 checked=0
while IFS= read -r page; do
    # Markdown links and images: ](target) or ](target "title").
    while IFS= read -r target; do
        target=${target%% *}
        target=${target%%#*}
        case "$target" in
            ''|*:*) continue ;;   # an anchor in the page, or a URL (http:, mailto:)
        esac
        checked=$((checked + 1))
        if [ ! -e "$(dirname "$page")/$target" ]; then
            echo "broken link in ${page#"$doc"/}: $target"
            broken=1
        fi
    done < <(grep -o '\]([^)]*)' "$page" | sed 's/^](//; s/)$//')
done < <(find "$doc" -name '*.md')
[ "$broken" -eq 0 ] || { echo "FAILED: links above lead nowhere beside the program"; exit 1; }
echo "$checked relative links beside the program all lead to a file"
