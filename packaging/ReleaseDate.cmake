# Writes the date of this build into the files that name it (cmake -P):
#   -DSTAMP=FILE   keeps the date between builds: the first build of a day
#                  sets it, later ones that day leave it and the files alone
#   -DFILES=IN;OUT;IN;OUT...  templates with @OHMWISE_RELEASE_DATE@
#                  (YYYY-MM-DD) and @OHMWISE_CHANGELOG_DATE@ (RFC 2822)
# With SOURCE_DATE_EPOCH set (reproducible builds) that time is the date.
string(TIMESTAMP day "%Y-%m-%d" UTC)
set(kept "")
if(EXISTS "${STAMP}" AND NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    file(READ "${STAMP}" kept)
endif()
if(NOT kept MATCHES "^${day}\n")
    string(TIMESTAMP time "%a, %d %b %Y %H:%M:%S +0000" UTC)
    file(WRITE "${STAMP}" "${day}\n${time}\n")
endif()
file(STRINGS "${STAMP}" lines)
list(GET lines 0 OHMWISE_RELEASE_DATE)
list(GET lines 1 OHMWISE_CHANGELOG_DATE)
while(FILES)
    list(POP_FRONT FILES in out)
    configure_file("${in}" "${out}" @ONLY)
endwhile()
