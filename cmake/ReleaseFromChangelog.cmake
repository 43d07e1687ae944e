# The newest release's heading of CHANGELOG.md, "## VERSION (YYYY-MM-DD)", gives
# TALMERIX_RELEASE_VERSION and the release date in the forms its readers need:
# TALMERIX_RELEASE_MONTH for the manual pages ("January 2027") and TALMERIX_RELEASE_TIME
# for the package's changelog ("Mon, 04 Jan 2027 12:00:00 +0000").
set(heading_pattern "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG.md release_heading REGEX "^## " LIMIT_COUNT 1)
if(NOT release_heading MATCHES "${heading_pattern}")
    message(FATAL_ERROR "CHANGELOG.md: the newest heading is not \"## VERSION (YYYY-MM-DD)\": ${release_heading}")
endif()
set(TALMERIX_RELEASE_VERSION ${CMAKE_MATCH_1})
set(release_year ${CMAKE_MATCH_2})
set(release_month_text ${CMAKE_MATCH_3})
set(release_day_text ${CMAKE_MATCH_4})
string(REGEX REPLACE "^0" "" release_month ${release_month_text})
string(REGEX REPLACE "^0" "" release_day ${release_day_text})

set(month_names January February March April May June July August September October November December)
math(EXPR month_index "${release_month} - 1")
list(GET month_names ${month_index} month_name)
set(TALMERIX_RELEASE_MONTH "${month_name} ${release_year}")

# The day of the week (0 is Sunday), which the Debian changelog's date carries.
set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
list(GET month_offsets ${month_index} month_offset)
set(year ${release_year})
if(release_month LESS 3)
    math(EXPR year "${year} - 1")
endif()
math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${month_offset} + ${release_day}) % 7")
set(weekday_names Sun Mon Tue Wed Thu Fri Sat)
list(GET weekday_names ${weekday} weekday_name)
string(SUBSTRING ${month_name} 0 3 month_abbreviation)
set(TALMERIX_RELEASE_TIME "${weekday_name}, ${release_day_text} ${month_abbreviation} ${release_year} 12:00:00 +0000")
