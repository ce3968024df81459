#!/usr/bin/env bash
# Under Xvfb, in the smallest window of 800 x 500: the menu fits (see
# menu_fit.bash).
set -u
exe="$1"
fit_w=800
fit_h=500
fit_s=1
source "$(dirname "$0")/menu_fit.bash"
