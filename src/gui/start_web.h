// Opening a web address in the user's default browser.
#pragma once

// On failure shows "Could not start default web browser" / "Orvath Software".
void start_web(const char* address);
