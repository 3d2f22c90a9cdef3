#compdef brevaki
#
# zsh completion for brevaki: the operations, the long options and their values, the config file,
# and the section and parameter names of the config file named on the line, which the program
# itself lists.

# Section names (one argument) or a section's parameter names (two) of a readable regular file,
# through the program's own --get. Anything else, or any failure, gives nothing.
_brevaki_names() {
  local file=$1 program=${(Q)words[1]}
  local -a limit
  [[ $file == '~/'* ]] && file=$HOME/${file#'~/'}
  [[ $file != - && -f $file && -r $file ]] || return 0
  (( $+commands[$program] )) || [[ -x $program ]] || program=brevaki
  shift
  # A file that a long edit holds locked gives no names, rather than a shell that waits at Tab.
  (( $+commands[timeout] )) && limit=(timeout 2)
  command $limit $program --get -- $file "$@" 2>/dev/null </dev/null
}

# Completes the value of an option once compset has taken its "--name=" off the word.
_brevaki_option_value() {
  case $1 in
    --format) compadd -- ini lines sh json ;;
    --existing) compadd -- file section param ;;
    --backup) compadd -- none simple existing numbered ;;
    --ini-options)
      # A comma-separated list: complete the last item, keep the ones before it.
      compset -P '*,'
      compadd -q -S , -- nospace nospaceedit space sectionspace ignoreindent uncomment
      ;;
    --output) _files ;;
  esac
}

_brevaki() {
  local -a operations=(--set --get --del --merge)
  local -a options=(--all --backup --backup= --check --del --diff --existing --existing= --format= --get
                    --help --ini-options= --inplace --list --list-sep= --merge --output= --set
                    --verbose --version)
  local -a value_options=(--format --ini-options --list-sep --output)
  local cur=$words[CURRENT] prev=$words[CURRENT-1]

  if [[ $cur == --*=* ]]; then
    local option=${cur%%=*}
    compset -P '*='
    _brevaki_option_value $option
    return
  fi
  if (( ${value_options[(Ie)$prev]} )); then
    _brevaki_option_value $prev
    return
  fi

  # Which operation the current word belongs to, and its how-manieth word it is.
  local i word operation= after_dashes=
  local -a operands
  for (( i = 2; i < CURRENT; i++ )); do
    word=$words[i]
    if [[ -n $after_dashes ]]; then
      operands+=("$word")
    elif (( ${operations[(Ie)$word]} )); then
      operation=$word
      operands=()
    elif [[ $word == -- ]]; then
      after_dashes=1
    elif [[ $word == --* ]]; then
      (( ${value_options[(Ie)$word]} )) && (( i++ ))
    elif [[ -n $operation ]]; then
      operands+=("$word")
    fi
  done

  if [[ -z $after_dashes && ( $cur == -* || -z $operation ) ]]; then
    if [[ -z $operation && -z $cur ]]; then
      compadd -- $operations
    else
      local -a plain=(${options:#*=}) valued=(${${(M)options:#*=}%=})
      compadd -- $plain
      compadd -S = -- $valued
    fi
    return
  fi
  [[ -n $operation ]] || return 1

  local -a names
  case $#operands in
    0) _files ;;
    1)
      names=(${(f)"$(_brevaki_names ${(Q)operands[1]})"})
      compadd -- $names
      ;;
    2)
      [[ $operation == --merge ]] && return 1
      names=(${(f)"$(_brevaki_names ${(Q)operands[1]} ${(Q)operands[2]})"})
      compadd -- $names
      ;;
    *) return 1 ;;
  esac
}

_brevaki "$@"
