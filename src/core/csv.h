// RFC 4180 fields: quoted when they hold a comma, a quote or a line break.
#pragma once

#include <string>
#include <string_view>

std::string csv_field(std::string_view text);
