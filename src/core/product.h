// Who makes the program and where to find it: the About box and the reports credit the same.
#pragma once

inline constexpr const char* PRODUCT_WEB_ADDRESS = "https://orvath.example/trivalon/";
inline constexpr const char* PRODUCT_NOTICE = "Copyright (c) 1996-1998 Orvath Software";
inline constexpr const char* PRODUCT_CONTACT = "info@orvath.example";
