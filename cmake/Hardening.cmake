# The distribution's hardening for every build of a program that holds passwords: a stack protector and
# stack-clash probes, checked string and memory calls, control-flow protection where the processor has it,
# position-independent programs, and relocations resolved and made read-only at start-up.
option(QUILLOCK_HARDEN "Build with the distribution's hardening flags" ON)

if(QUILLOCK_HARDEN AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
        add_compile_options(-fcf-protection)
    endif()
    # The checked calls need the optimiser, and the sanitizers put checks of their own in their place.
    if(NOT QUILLOCK_SANITIZE AND NOT QUILLOCK_FUZZ)
        add_compile_options(-U_FORTIFY_SOURCE "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
    endif()
    add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
