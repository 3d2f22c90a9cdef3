# bash completion for brevaki                                      -*- shell-script -*-
#
# Completes the operations, the long options and their values, the config file, and the section
# and parameter names of the config file named on the line, which the program itself lists.

_brevaki_operations=(--set --get --del --merge)
_brevaki_options=(--all --backup --backup= --check --del --diff --existing --existing= --format= --get
                  --help --ini-options= --inplace --list --list-sep= --merge --output= --set
                  --verbose --version)
# Options whose value may stand in the next word; a bare --existing never takes one.
_brevaki_value_options=(--format --ini-options --list-sep --output)

# Sets _brevaki_word to the word as the shell would pass it on, for the common quotings: '...',
# "...", a backslash before a character, and a leading "~/". (No command substitution: each
# would fork a shell while the user waits for Tab.)
_brevaki_dequote() {
  local word=$1 plain= i
  case $word in
    \'*) word=${word#\'}; plain=${word%\'} ;;
    \"*) word=${word#\"}; plain=${word%\"} ;;
    *)
      for ((i = 0; i < ${#word}; i++)); do
        if [[ ${word:i:1} == \\ ]]; then ((i += 1)); fi
        plain+=${word:i:1}
      done
      ;;
  esac
  [[ $plain == "~/"* ]] && plain=$HOME/${plain#"~/"}
  _brevaki_word=$plain
}

# Adds to COMPREPLY the words that begin with what $cur stands for, quoted for the command line.
_brevaki_add() {
  local word quoted typed _brevaki_word
  _brevaki_dequote "$cur"
  typed=$_brevaki_word
  for word in "$@"; do
    [[ $word == "$typed"* ]] || continue
    printf -v quoted '%q' "$word"
    COMPREPLY+=("$quoted")
  done
}

# Section names (one argument) or a section's parameter names (two) of a readable regular file,
# through the program's own --get. Anything else, or any failure, gives nothing.
_brevaki_names() {
  local program file=$1 _brevaki_word
  local -a limit=()
  [[ $file != - && -f $file && -r $file ]] || return 0
  _brevaki_dequote "${COMP_WORDS[0]}"
  program=$_brevaki_word
  command -v -- "$program" >/dev/null 2>&1 || program=brevaki
  # A file that a long edit holds locked gives no names, rather than a shell that waits at Tab.
  command -v timeout >/dev/null 2>&1 && limit=(timeout 2)
  "${limit[@]}" "$program" --get -- "$@" 2>/dev/null </dev/null
}

# Completes the value of an option; $cur is the value typed so far, $prefix what the completed
# word must keep in front of it.
_brevaki_option_value() {
  local option=$1 prefix=$2 values=() item
  case $option in
    --format) values=(ini lines sh json) ;;
    --existing) values=(file section param) ;;
    --backup) values=(none simple existing numbered) ;;
    --ini-options)
      # A comma-separated list: complete the last item, keep the ones before it.
      local done_items=
      [[ $cur == *,* ]] && done_items=${cur%,*},
      for item in nospace nospaceedit space sectionspace ignoreindent uncomment; do
        values+=("$done_items$item")
      done
      ;;
    --output)
      compopt -o filenames 2>/dev/null
      mapfile -t values < <(compgen -f -- "$cur")
      ;;
    *) return 0 ;;
  esac
  for item in "${values[@]}"; do
    [[ $item == "$cur"* ]] && COMPREPLY+=("$prefix$item")
  done
  if [[ $option == --ini-options ]]; then compopt -o nospace 2>/dev/null; fi
  return 0
}

_brevaki() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev= before=
  COMPREPLY=()
  ((COMP_CWORD >= 1)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  ((COMP_CWORD >= 2)) && before=${COMP_WORDS[COMP_CWORD - 2]}

  # An option value: "--format=li" when "=" does not break words, "--format" "=" "li" or
  # "--format" "=" when it does (bash's default), or "--format" "li".
  if [[ $cur == --*=* ]]; then
    local option=${cur%%=*}
    cur=${cur#*=}
    _brevaki_option_value "$option" "$option="
    return 0
  fi
  if [[ $cur == = && $prev == --* ]]; then
    cur=
    _brevaki_option_value "$prev" ""
    return 0
  fi
  if [[ $prev == = && $before == --* ]]; then
    _brevaki_option_value "$before" ""
    return 0
  fi
  local value_option
  for value_option in "${_brevaki_value_options[@]}"; do
    if [[ $prev == "$value_option" ]]; then
      _brevaki_option_value "$prev" ""
      return 0
    fi
  done

  # Which operation the current word belongs to, and its how-manieth word it is.
  local i word operation= after_dashes= words=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -n $after_dashes ]]; then
      words+=("$word")
    elif [[ $word == --set || $word == --get || $word == --del || $word == --merge ]]; then
      operation=$word
      words=()
    elif [[ $word == -- ]]; then
      after_dashes=1
    elif [[ $word == --* ]]; then
      if [[ ${COMP_WORDS[i + 1]} == = ]] && ((i + 1 < COMP_CWORD)); then
        ((i += 2))
      else
        for value_option in "${_brevaki_value_options[@]}"; do
          if [[ $word == "$value_option" ]]; then ((i += 1)); break; fi
        done
      fi
    elif [[ -n $operation ]]; then
      words+=("$word")
    fi
  done

  if [[ -z $after_dashes && ( $cur == -* || -z $operation ) ]]; then
    if [[ -z $operation && -z $cur ]]; then
      _brevaki_add "${_brevaki_operations[@]}"
    else
      local option
      for option in "${_brevaki_options[@]}"; do
        [[ $option == "$cur"* ]] && COMPREPLY+=("$option")
      done
      [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    fi
    return 0
  fi
  [[ -n $operation ]] || return 0

  local file section names=() _brevaki_word
  case ${#words[@]} in
    0)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      ;;
    1)
      _brevaki_dequote "${words[0]}"
      mapfile -t names < <(_brevaki_names "$_brevaki_word")
      _brevaki_add "${names[@]}"
      ;;
    2)
      [[ $operation == --merge ]] && return 0
      _brevaki_dequote "${words[0]}"
      file=$_brevaki_word
      _brevaki_dequote "${words[1]}"
      section=$_brevaki_word
      mapfile -t names < <(_brevaki_names "$file" "$section")
      _brevaki_add "${names[@]}"
      ;;
  esac
  return 0
}

complete -F _brevaki brevaki
