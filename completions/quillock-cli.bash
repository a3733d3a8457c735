# bash completion for quillock-cli: the commands, each command's options, the values of --format, and files
# and folders (for decrypt and check only folders and enciphered files). Needs nothing from the bash-completion
# package.

_quillock_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command='' ended=0 i word
    COMPREPLY=()

    # The command is the first word that is no option; after it, "--" ends the options.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -z $command ]]; then
            [[ $word == -* ]] || command=$word
        elif [[ $word == -- ]]; then
            ended=1
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W '-h --help --version' -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W 'encrypt decrypt wipe check help' -- "$cur")
        fi
        return 0
    fi

    local options
    case $command in
    encrypt) options='-k --keep -r --recursive -s --password-stdin --format= --kdf-ops= --kdf-mem= --verbose -h --help --version' ;;
    decrypt) options='-k --keep -r --recursive -s --password-stdin -f --replace --verbose -h --help --version' ;;
    wipe) options='-y --yes -r --recursive --verbose -h --help --version' ;;
    check) options='-s --password-stdin --verbose -h --help --version' ;;
    *) return 0 ;;
    esac

    if ((!ended)); then
        # "=" breaks words in bash: "--format=s" arrives as "--format" "=" "s".
        local option=''
        if [[ $cur == = ]]; then
            option=$prev
            cur=''
        elif [[ $prev == = ]]; then
            option=${COMP_WORDS[COMP_CWORD - 2]}
        elif [[ $prev == --format || $prev == --kdf-ops || $prev == --kdf-mem ]]; then
            option=$prev
        fi
        case $option in
        --format)
            [[ $command == encrypt ]] && mapfile -t COMPREPLY < <(compgen -W 'legacy strong' -- "$cur")
            return 0
            ;;
        --kdf-ops | --kdf-mem) return 0 ;; # a number: nothing to offer
        esac
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
            # An option that takes a value gets no space after its "=".
            [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
            return 0
        fi
    fi

    compopt -o filenames 2>/dev/null
    if [[ $command == decrypt || $command == check ]]; then
        # Folders too, to reach the files in them (check itself does not walk a folder).
        mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.[Qq][Ll][PpDd]' -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
    return 0
}
complete -F _quillock_cli quillock-cli
