#!/usr/bin/env bash
# QLatin1String/QLatin1Char take Latin-1 bytes: a Chinese literal inside one
# never equals the text it spells. Lists every such use in the sources.
cd "$(dirname "$0")/.." || exit 2
hits=$(grep -rnP 'QLatin1(String|Char|StringView)\("[^"]*[^\x00-\x7F]' src tools tests --include='*.cpp' --include='*.h')
if [[ -n $hits ]]; then
  echo "Chinese text in a Latin-1 literal (use QStringLiteral):"
  echo "$hits"
  exit 1
fi
