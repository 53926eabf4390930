#!/usr/bin/env bash
# Prints the Bootstrap's version, read from project(Bootstrap VERSION ...) in
# the top-level CMakeLists.txt: the one place it is written.
sed -n 's/^project(Bootstrap VERSION \([0-9][0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt"
